/*
 * Writes a run profile to JSON, reads it back, and picks out fallback model names that cannot go
 * into one comma-joined argument. The three raw texts are written every time and required on
 * reading, while the budget and the fallback list are left out when unset and may be absent. The
 * texts are not matched against known models, efforts or permissions here; that is left to the
 * code that starts the run.
 */
#include "runtime/schedules/ScheduleRunProfile.h"

#include "runtime/schedules/ScheduleJson.h"
#include "runtime/schedules/ScheduleText.h"

#include <core/storage/JsonValueText.h>

using namespace Qt::StringLiterals;

// Gives back the offending names unchanged and in list order; an unset list counts as empty. A
// comma would split one name into two, so "a,b" is returned, as is a name of blanks or one with a
// leading dash.
QStringList ScheduleRunProfile::unsafeFallbackModels() const
{
    QStringList unsafe;
    for (const QString& model : fallbackModels.value_or(QStringList{}))
        if (model.startsWith(u'-') || model.contains(u',') || model.contains(u'\n') ||
            model.contains(u'\r') || ScheduleText::trimSpacesAndTabs(model).isEmpty())
            unsafe << model;
    return unsafe;
}

QJsonObject ScheduleRunProfile::toJson() const
{
    QJsonObject o;
    o.insert(u"modelRaw"_s, modelRaw);
    o.insert(u"effortRaw"_s, effortRaw);
    o.insert(u"permissionRaw"_s, permissionRaw);
    if (maxBudgetUSD)
        o.insert(u"maxBudgetUSD"_s, *maxBudgetUSD);
    if (fallbackModels)
        o.insert(u"fallbackModels"_s, ScheduleJson::fromTexts(*fallbackModels));
    return o;
}

std::expected<ScheduleRunProfile, QString> ScheduleRunProfile::fromJson(const QJsonObject& object)
{
    const auto model = ScheduleJson::text(object, u"modelRaw"_s);
    const auto effort = ScheduleJson::text(object, u"effortRaw"_s);
    const auto permission = ScheduleJson::text(object, u"permissionRaw"_s);
    const auto budget = ScheduleJson::number(object, u"maxBudgetUSD"_s);
    const auto fallbacks = ScheduleJson::texts(object, u"fallbackModels"_s);
    for (const auto* error : {model ? nullptr : &model.error(), effort ? nullptr : &effort.error(),
                              permission ? nullptr : &permission.error(), budget ? nullptr : &budget.error(),
                              fallbacks ? nullptr : &fallbacks.error()})
        if (error)
            return std::unexpected(*error);
    // A wrong type was refused above; this refuses absence, so the defaults in the struct do not
    // stand in for a missing field.
    for (const auto& [key, field] : {std::pair{u"modelRaw"_s, &*model}, std::pair{u"effortRaw"_s, &*effort},
                                     std::pair{u"permissionRaw"_s, &*permission}})
        if (!*field)
            return std::unexpected(JsonValueText::missingOrNotA(key, JsonValueText::Kind::text));
    return ScheduleRunProfile{**model, **effort, **permission, *budget, *fallbacks};
}
