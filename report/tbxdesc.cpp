// tbxdesc's entry point.
#include "report/report.h"

int main(int argc, char** argv) {
    return run_tbxdesc(argc, argv);
}
