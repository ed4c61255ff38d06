#pragma once
// Shared pieces of the editor's widget tests: boxes and links recorded
// instead of shown or opened, and child lookup by object name.

#include <vector>

#include <QWidget>

#include <gtest/gtest.h>

#include "Tools/OEMPreferenceEditor/IPrompt.h"
#include "Tools/OEMPreferenceEditor/IUrlOpener.h"
#include "fixtures/FileBytes.h"

struct RecordingPrompt : IPrompt
{
    struct Box {
        QString text;
        QString caption;
        QMessageBox::Icon icon;
    };
    void ShowMessage(const QString& text, const QString& caption, QMessageBox::Icon icon) override
    {
        boxes.push_back({text, caption, icon});
    }
    std::vector<Box> boxes;
};

struct RecordingOpener : IUrlOpener
{
    bool OpenUrl(const QUrl& url) override
    {
        opened.push_back(url);
        return true;
    }
    std::vector<QUrl> opened;
};

// The child of `parent` with this object name; fails the test when missing.
template <class T>
T* Child(const QObject& parent, const char* name)
{
    T* child = parent.findChild<T*>(name);
    EXPECT_NE(child, nullptr) << "no child " << name;
    return child;
}
