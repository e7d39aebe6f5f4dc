#pragma once

#include "base/RunError.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace orv {

// The automation object model the program drives: an application object for
// "PowerPoint.Application", its presentations, and the two calls that do the work. Every failure
// is a RunError whose description says what failed and for which file. Objects are references:
// dropping the last shared_ptr releases them.

class PresentationObject {
public:
    virtual ~PresentationObject() = default;
    // Writes the presentation to `fileName` in the format its extension names.
    virtual void SaveAs(const QString& fileName) = 0;
    // Opens the file the presentation was just saved as and lists what it lacks against the
    // presentation, each for a person to read ("slide 3: 1 picture missing"). Fails when the
    // file cannot be opened again. A component that cannot compare finds nothing.
    virtual QStringList Verify(const QString& /*savedFileName*/) { return {}; }
};

class PresentationsObject {
public:
    virtual ~PresentationsObject() = default;
    virtual std::shared_ptr<PresentationObject> Open(const QString& fileName) = 0;
};

class ApplicationObject {
public:
    virtual ~ApplicationObject() = default;
    // The default property: the application's name, "Microsoft PowerPoint".
    virtual QString Name() const = 0;
    virtual bool Visible() const = 0;
    virtual void setVisible(bool visible) = 0;
    virtual std::shared_ptr<PresentationsObject> Presentations() = 0;
    // Ends the application with whatever it has open.
    virtual void Quit() = 0;
};

// Creating and finding application objects by programmatic identifier.
class Automation {
public:
    virtual ~Automation() = default;
    // A new application object, the application being started if needed.
    virtual std::shared_ptr<ApplicationObject> CreateObject(const QString& progId) = 0;
    // The running application object; fails when none runs.
    virtual std::shared_ptr<ApplicationObject> GetObject(const QString& progId) = 0;
    // Whether the application is installed, from a look at its files, without starting it. A
    // component that cannot tell says yes, and creating an object finds out.
    virtual bool isInstalled() { return true; }
    // A hint that an application object will be created soon: the component may start the
    // application ahead of time. Never fails.
    virtual void prepare() {}
    // Ends at once what the component's applications are doing, from any thread: the calls
    // under way fail, and no application starts any more. For a program that is closing.
    virtual void abort() noexcept {}
};

// What CreateObject throws when the application is not installed at all, as opposed to installed
// but unable to start (any other RunError).
class ApplicationMissing : public RunError {
public:
    using RunError::RunError;
};

inline const QString kPowerPointProgId = QStringLiteral("PowerPoint.Application");
inline const QString kPowerPointName = QStringLiteral("Microsoft PowerPoint");

} // namespace orv
