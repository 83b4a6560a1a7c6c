#pragma once
// The state of one token check in a connect wizard: nothing yet, under way, or its outcome with the text
// shown beside the field.

#include <QString>

struct WizardValidation {
    enum Kind { idle, checking, ok, failed };

    Kind kind = idle;
    QString message; // for ok and failed

    static WizardValidation makeOk(const QString& text) { return {ok, text}; }
    static WizardValidation makeFailed(const QString& text) { return {failed, text}; }

    bool operator==(const WizardValidation&) const = default;
};
