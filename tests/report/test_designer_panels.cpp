// The report designer's panels, on the real widgets (offscreen).
#include <gtest/gtest.h>
