#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

namespace orv::test {

// Counts the turns of the event loop: it answers each turn once and posts itself again.
class TurnCounter : public QObject {
public:
    int turns = 0;
    bool counting = true;
    void start() { QCoreApplication::postEvent(this, new QEvent(QEvent::User)); }
    bool event(QEvent* e) override {
        if (e->type() != QEvent::User)
            return QObject::event(e);
        if (counting) {
            ++turns;
            start();
        }
        return true;
    }
};

} // namespace orv::test
