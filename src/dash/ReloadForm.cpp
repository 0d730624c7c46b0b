/*
 * Provides the designer window that holds only the built-in default dash, and the opening of the
 * in-car dash. A hidden designer writes the default screens, then a fresh gauge window loads
 * screen 0's file.
 */
#include "ReloadForm.h"

#include "DashFile.h"
#include "GenFuncs.h"

#include <QDir>
#include <QFileInfo>

TDashDesignForm::TDashDesignForm(const TToolWindowHost& host, QWidget* parent)
    : TDashGaugeForm(host, parent)
{
    // Turned off so that closing never deletes the form itself, since in OpenInCarDash it lives on
    // the stack.
    setAttribute(Qt::WA_DeleteOnClose, false);
    Screen().Load(ParseScreenText(TDashScreen::DefaultDashText()));
}

TDashGaugeForm* OpenInCarDash(const TToolWindowHost& host)
{
    TToolWindowHost quiet = host;
    // The designer window is not one the user sees: keep it out of the window list.
    quiet.RegisterWindow = nullptr;
    quiet.UnregisterWindow = nullptr;
    try {
        // The designer lives only for this block. If writing the defaults fails, the error is
        // shown but opening continues, and then depends on screen 0's file already existing.
        TDashDesignForm design(quiet);
        design.CreateDefaultScreens();
    } catch (const Exception& e) {
        host.GetDialogs().Error(e.Message);
    }
    const QString dir = host.GetDashScreensDirectory();
    const QString file = TDashGaugeForm::ScreenFile(dir, 0);
    if (!QFileInfo::exists(file)) {
        host.GetDialogs().Error(
            QStringLiteral("Unable to Load In-Car Dash Screen because ") +
            QDir::toNativeSeparators(QDir(dir).filePath(QStringLiteral("0/Form.cfg"))) +
            QStringLiteral(" was not found"));
        return nullptr;
    }
    auto* form = new TDashGaugeForm(host);
    form->LoadScreen(file);
    return form;
}
