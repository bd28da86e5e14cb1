// The protocol engine.
#include "driver/driver.h"

int main(int argc, char** argv) {
    return kestravaMain(argc, argv);
}
