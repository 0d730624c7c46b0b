#pragma once

// A test with a folder of its own for the settings file and the program's data folder; the
// data folder is given back when the test ends.

#include "Paths.h"
#include "Settings.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

template <class TBase = ::testing::Test> class TDataFolderTest : public TBase {
  protected:
    void SetUp() override
    {
        TSettingsStore::Instance().Open(Dir.filePath("settings.ini"));
        TPaths::SetDataDir(Dir.path());
    }
    void TearDown() override { TPaths::SetDataDir(QString()); }

    QTemporaryDir Dir;
};
