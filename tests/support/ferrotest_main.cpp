// The main function of every GoogleTest program of the kit.
#include <gtest/gtest.h>

#include <stdio.h>

int main(int argc, char **argv)
{
    // Unbuffered, so that a test process ended from outside, or one that fails on its way
    // out, still shows everything it printed up to then.
    setvbuf(stdout, NULL, _IONBF, 0);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
