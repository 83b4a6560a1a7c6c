#pragma once
// The notice that the last run had tool calls refused by its permission mode or sandbox: how many, which
// tools, and how to allow them.

#include "SessionNotice.h"

class DenialNotice : public SessionNotice {
    Q_OBJECT
public:
    DenialNotice(qint64 count, const QString& tally, bool showDetail, QWidget* parent = nullptr);

    static const QString& explanation();
};
