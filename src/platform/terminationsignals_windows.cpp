/*
 * Watches nothing: construction and destruction do no work, isWatching() always reports false, and
 * terminationRequested is never emitted here.
 */
#include "platform/terminationsignals.h"

namespace tesmarin::platform {

struct TerminationSignals::Watch
{
};

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent), m_watch(std::make_unique<Watch>())
{
}

TerminationSignals::~TerminationSignals() = default;

bool TerminationSignals::isWatching() const
{
    return false;
}

} // namespace tesmarin::platform
