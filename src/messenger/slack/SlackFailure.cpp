#include "messenger/slack/SlackFailure.h"

QString SlackFailure::description() const
{
    return kind == Kind::slack ? slack.description() : text;
}
