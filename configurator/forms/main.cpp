// VartekCfg: the configurator's program.
#include "Dmappdata.h"
#include "Fmain.h"
#include "Uappsetup.h"
#include "Umessagebox.h"

#include <QApplication>

#include <exception>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    SetupApplication(app);
    try {
        TAppData data;
        TMainForm form(data);
        form.show();
        return app.exec();
    } catch (const std::exception& e) {
        TMessageBox::Critical(nullptr, TMessageBox::AppTitle(), QString::fromUtf8(e.what()));
        return 1;
    }
}
