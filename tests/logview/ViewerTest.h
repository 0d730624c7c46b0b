#pragma once

// What the log viewer's tests share: a settings file and logs in a folder of their own, a
// host whose dialogs are recorded, and a viewer opened on bytes written as a log file.

#include "LogViewForm.h"

#include "Dialogs.h"
#include "Settings.h"

#include <QColor>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

class TViewerTest : public ::testing::Test {
  protected:
    TViewerTest() { TSettingsStore::Instance().Open(Dir.filePath("settings.ini")); }
    TToolWindowHost Host()
    {
        TToolWindowHost host;
        host.DialogsImpl = &Dialogs;
        host.GraphBackgroundColour = [] { return QColor(Qt::black); };
        host.LogLineColour = [] { return QColor(Qt::yellow); };
        return host;
    }
    QString Write(const QString& name, const QByteArray& bytes)
    {
        const QString path = Dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }
    // A viewer on the bytes as the named log, kept when it closes; *loaded says whether it
    // took the file.
    std::unique_ptr<TfrmLogViewer> OpenViewer(const QByteArray& bytes, const QString& name,
                                              bool* loaded = nullptr)
    {
        auto v = std::make_unique<TfrmLogViewer>(Host());
        v->setAttribute(Qt::WA_DeleteOnClose, false);
        const bool ok = v->LoadLog(Write(name, bytes));
        if (loaded) *loaded = ok;
        return v;
    }

    QTemporaryDir Dir;
    TRecordingDialogs Dialogs;
};
