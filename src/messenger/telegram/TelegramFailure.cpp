/*
 * Picks the text by whether `telegram` is set, ignoring `network`.
 */
#include "messenger/telegram/TelegramFailure.h"

QString TelegramFailure::description() const
{
    return telegram ? telegram->description() : networkText;
}
