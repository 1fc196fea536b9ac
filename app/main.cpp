// Program entry: sets up the application object and the main window, then runs.
#include "platform/toolkit/application.hpp"
#include "platform/toolkit/fonts.hpp"
#include "ui/Unit1.hpp"

using rarizoz::toolkit::Application;
using rarizoz::toolkit::TApplication;
using rarizoz::Unit1::Form1;

int main(int argc, char* argv[]) {
    // The command line is not read; Qt is handed the program name alone.
    TApplication application(argc > 0 ? argv[0] : nullptr);
    Application->Initialize();
    rarizoz::toolkit::LoadLayoutFonts();
    Application->MainFormOnTaskBar = true;
    Application->Title = QStringLiteral("VIR/UVE Rarizoz");
    Application->CreateForm(Form1);
    Application->Run();
    return 0;
}
