#pragma once

// A log viewer opened on a file, shown and painted once, as the viewer benchmarks start.

#include "Dialogs.h"
#include "LogViewForm.h"

#include <QCoreApplication>

#include <memory>

inline std::unique_ptr<TfrmLogViewer> OpenViewer(TDialogs& dialogs, const QString& file,
                                                 int height = 450)
{
    TToolWindowHost host;
    host.DialogsImpl = &dialogs;
    auto viewer = std::make_unique<TfrmLogViewer>(host);
    viewer->setAttribute(Qt::WA_DeleteOnClose, false);
    viewer->LoadLog(file);
    viewer->setGeometry(0, 30, 1280, height);
    viewer->show();
    viewer->repaint();
    QCoreApplication::processEvents();
    return viewer;
}
