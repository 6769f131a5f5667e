#include <gtest/gtest.h>
#include "fake_pd.h"
#include "sorvane~.h"

TEST(Setup, Loads) { fakepd::load(); EXPECT_EQ(fakepd::classes.size(), 2u); }
