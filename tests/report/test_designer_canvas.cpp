// The report designer's canvas, on the real widgets (offscreen).
#include <gtest/gtest.h>
