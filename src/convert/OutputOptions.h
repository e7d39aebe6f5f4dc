#pragma once

#include <QString>

namespace orv {

// Where converted files go, read afresh for every file: `m_saveToFolderOption` sends them to the
// folder `m_outputFolderEdit`, `m_saveBesideOption` beside their source.
class OutputOptions {
public:
    virtual ~OutputOptions() = default;
    virtual bool saveToFolder() const = 0;
    virtual bool saveBeside() const = 0;
    virtual QString outputFolder() const = 0;
    // Whether each result is opened again and compared with its source (see
    // PresentationObject::Verify).
    virtual bool verify() const { return false; }
};

// Fixed options, for callers without a window.
class FixedOutputOptions final : public OutputOptions {
public:
    FixedOutputOptions(bool saveToFolder, bool saveBeside, QString outputFolder,
                       bool verify = false)
        : m_saveToFolder(saveToFolder), m_saveBeside(saveBeside),
          m_outputFolder(std::move(outputFolder)), m_verify(verify) {}
    bool saveToFolder() const override { return m_saveToFolder; }
    bool saveBeside() const override { return m_saveBeside; }
    QString outputFolder() const override { return m_outputFolder; }
    bool verify() const override { return m_verify; }

private:
    bool m_saveToFolder;
    bool m_saveBeside;
    QString m_outputFolder;
    bool m_verify;
};

} // namespace orv
