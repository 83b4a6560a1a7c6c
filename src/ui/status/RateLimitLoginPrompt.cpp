#include "RateLimitLoginPrompt.h"

#include "StatusWidgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <ui/kit/AlertText.h>

using namespace Qt::StringLiterals;

RateLimitLoginPrompt::RateLimitLoginPrompt(bool useStatusBarInsets, const std::optional<QString>& detail,
                                           QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(useStatusBarInsets ? 12 : 0, useStatusBarInsets ? 6 : 0,
                            useStatusBarInsets ? 12 : 0, 0);
    m_label = StatusWidgets::text(u"로그인이 필요합니다."_s, ViewStyle::FontRole::caption,
                                  ViewStyle::TintRole::orange);
    row->addWidget(m_label, 1, Qt::AlignLeading);
    setAccessibleName(u"로그인이 필요합니다"_s);
    setToolTip(AlertText::plainToolTip(detail.value_or(QString())));
}
