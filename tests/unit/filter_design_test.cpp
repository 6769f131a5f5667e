#include <gtest/gtest.h>
#include "fake_pd.h"
#include "sorvane~.h"
