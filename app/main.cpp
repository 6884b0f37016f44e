/*
 * Answers a command line that needs no window, else runs the editor.
 */
#include "CommandLine.h"
#include "EditorApp.h"

namespace {
CEditorApp theApp;
}

int main(int argc, char** argv)
{
    if (const int answered = AnswerWithoutDisplay(argc, argv); answered >= 0)
        return answered;
    return theApp.Run(argc, argv);
}
