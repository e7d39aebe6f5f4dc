#pragma once

#include <QString>

namespace orv {

// Where converted files go, read afresh for every file: `Option1` sends them to the folder
// `Text1`, `Option2` beside their source.
class OutputOptions {
public:
    virtual ~OutputOptions() = default;
    virtual bool option1() const = 0;
    virtual bool option2() const = 0;
    virtual QString text1() const = 0;
    // Whether each result is opened again and compared with its source (see
    // PresentationObject::Verify).
    virtual bool verify() const { return false; }
};

// Fixed options, for callers without a window.
class FixedOutputOptions final : public OutputOptions {
public:
    FixedOutputOptions(bool option1, bool option2, QString text1, bool verify = false)
        : m_option1(option1), m_option2(option2), m_text1(std::move(text1)), m_verify(verify) {}
    bool option1() const override { return m_option1; }
    bool option2() const override { return m_option2; }
    QString text1() const override { return m_text1; }
    bool verify() const override { return m_verify; }

private:
    bool m_option1;
    bool m_option2;
    QString m_text1;
    bool m_verify;
};

} // namespace orv
