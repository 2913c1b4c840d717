/*
 * Runs the publisher command line as its own program.
 */
#include "cli/publisher/cli.h"

int main(int argc, char **argv) {
    return quorvello::publisher::run_publisher_cli(argc, argv);
}
