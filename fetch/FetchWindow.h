// The narrow reach of the conversation into the main window, so the steps run against a fake.
#pragma once

#include "fetch/FetchFields.h"
#include "link/LinkApi.h"

#include <QString>

// The fields it reads are the FetchFields, which the settings share; the rest is what a view does
// for the fetch. The received log goes to a LogTarget, not to the window.
class FetchWindow : public virtual FetchFields {
public:
    ~FetchWindow() override = default;

    // StatusText: replaces the status field's text; repaintNow repaints the main window at once.
    virtual void setStatusText(const QString& text, bool repaintNow = true) = 0;
    virtual void setStartButtonEnabled(bool enabled) = 0;
    // Paints the trace window at once (no effect while it is hidden).
    virtual void repaintTrace() = 0;

    // An unattended run ends once the log is dealt with.
    virtual bool autoMode() const = 0;
    // Closes the main window as the window system's close command would.
    virtual void closeMainWindow() = 0;

    // The host key question of a link at first contact, or the news of a changed key. A view
    // with nobody to answer says so, and the key is refused as unknown.
    virtual HostKeyAnswer askHostKey(const HostKeyQuestion& question)
    {
        Q_UNUSED(question);
        return HostKeyAnswer::NotAsked;
    }
};
