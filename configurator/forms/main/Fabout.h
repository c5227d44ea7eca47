// The About box: picture, program title and the version of this build.
#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class TAboutForm;
}

class TAboutForm : public QDialog {
    Q_OBJECT
public:
    explicit TAboutForm(QWidget* parent = nullptr);
    ~TAboutForm() override;

    // "Версия " and the build's version, "Версия 1.0" when it has none.
    static QString VersionLine(const QString& version);

private:
    std::unique_ptr<Ui::TAboutForm> ui;
};
