#include "app/Entry.h"

int main(int argc, char** argv) {
    return RunTintara(argc, argv);
}
