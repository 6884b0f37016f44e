#include "EditorApp.h"

namespace {
CEditorApp theApp;
}

int main(int argc, char** argv)
{
    return theApp.Run(argc, argv);
}
