// zorva-picture: decodes one outside picture for the studio, in a process of its own
// under a memory cap and a deadline (see core/linux/PictureChild.h).
#include "core/linux/PictureChild.h"

int main (int argc, char** argv) { return picturechild::serve (argc, argv); }
