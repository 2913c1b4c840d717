/*
 * Forwards the arguments to run_convert_cli, leaving the equation source and the text recognizer
 * empty.
 */
#include "cli/convert/convert_cli.h"

int main(int argc, char **argv) {
    return quorvello::convert::run_convert_cli(argc, argv);
}
