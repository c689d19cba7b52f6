// The report designer's window, on the real widgets (offscreen).
#include <gtest/gtest.h>
