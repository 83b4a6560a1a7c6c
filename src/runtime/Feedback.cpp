#include "Feedback.h"

namespace Feedback {

QString formURL()
{
    return {};
}

} // namespace Feedback
