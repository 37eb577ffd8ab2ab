// glyphscout-pdfpage: draws one PDF page for the program, which ends it on Cancel.
#include "formats/PdfPageProcess.h"

int main(int argc, char** argv) {
    return platform::servePdfPage(argc, argv);
}
