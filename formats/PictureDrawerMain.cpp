// glyphscout-picture: draws one PICT or PSD picture for the program, which ends it on Cancel.
#include "formats/PictureDrawer.h"

int main(int argc, char** argv) {
    return platform::servePicture(argc, argv);
}
