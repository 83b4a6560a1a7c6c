#pragma once
// The notice that the session's live process keeps the permission mode it was started with although the
// user chose another: which mode is in force and how to get the new one applied.

#include "SessionNotice.h"

#include <agent/options/AgentPermissionMode.h>

class PermissionDriftNotice : public SessionNotice {
    Q_OBJECT
public:
    PermissionDriftNotice(AgentPermissionMode running, bool showDetail, QWidget* parent = nullptr);

    static QString explanation();
};
