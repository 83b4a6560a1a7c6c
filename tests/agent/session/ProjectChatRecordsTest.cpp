/*
 * Checks the functions that read one line of CLI output into a permission or question request and
 * turn the user's decision into the line sent back. Where a recording exists, a recorded request
 * is parsed and the encoded answer is compared with the line the CLI was sent; hand-made JSON
 * covers the fallbacks, the rejected shapes and the text limits. Lines are built and read by the
 * helpers at the top, and encoded records are mostly compared as parsed objects, so key order and
 * spacing don't count unless a test looks at the raw text.
 */
#include "agent/CliFixtures.h"

#include "agent/QtPrinters.h"

#include <agent/session/ProjectChatRecords.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
namespace Records = ProjectChatRecords;

namespace {

// Parses a record for comparison. Both checks are non-fatal: on bad JSON the test is marked
// failed, an empty object comes back and the caller goes on to its own comparison. White space
// around the object is accepted, so a record that ends in a line feed can be passed as it is.
QJsonObject asObject(const QString& json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8(), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << json.toStdString();
    EXPECT_TRUE(document.isObject()) << json.toStdString();
    return document.object();
}

// Finds the first recorded line holding this exact text, written without spaces, whatever else the
// line contains. A fixture with no such line gives a null string, which the callers notice because
// they assert on what the parser returns for it.
QString controlRequestLine(const QString& fixture)
{
    for (const QByteArray& line : CliFixtures::lines(fixture)) {
        if (line.contains("\"type\":\"control_request\""))
            return QString::fromUtf8(line);
    }
    return {};
}

// Builds a compact can_use_tool request with the fixed id r1. An undefined input leaves the key
// out altogether, while any other value goes in as it is, so a test can pass the number 5 where an
// object is expected.
QString requestWithInput(const QJsonValue& input, const QString& tool = u"Bash"_s)
{
    QJsonObject request{{u"subtype"_s, u"can_use_tool"_s}, {u"tool_name"_s, tool}};
    if (!input.isUndefined())
        request.insert(u"input"_s, input);
    return QString::fromUtf8(QJsonDocument(QJsonObject{{u"type"_s, u"control_request"_s},
                                                       {u"request_id"_s, u"r1"_s},
                                                       {u"request"_s, request}})
                                 .toJson(QJsonDocument::Compact));
}

} // namespace

// Follows one recorded permission request all the way round: parse it, check what would be shown
// to the user, then answer it with the raw input taken from the parse. The comparison with the
// recorded stdin therefore also fails if the input changes anywhere between parsing and encoding.
TEST(ProjectChatRecords, RecordedAllowAnswerMatchesWhatWeEncode)
{
    const QString line = controlRequestLine(u"04-bash-allow.stdout.jsonl"_s);
    const std::optional<PermissionRequest> request = Records::parsePermissionRequest(line, false);
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->toolName, u"Bash"_s);
    EXPECT_EQ(request->displayName, u"Bash"_s);
    EXPECT_EQ(request->toolUseId, u"toolu_fake001068d8b0f0ad6e"_s);
    EXPECT_EQ(request->summary, u"mkdir -p made-by-bash && echo made-by-bash"_s);
    EXPECT_EQ(request->detail,
              u"command: mkdir -p made-by-bash && echo made-by-bash\ndescription: Run a fake command"_s);
    EXPECT_EQ(Records::controlRequestToolName(line), u"Bash"_s);
    EXPECT_EQ(Records::parseControlRequestId(line), request->requestId);

    // Only the one "allow" rule survives, pinned to local settings.
    ASSERT_TRUE(request->rawSuggestionsJSON.has_value());
    // Text that is no JSON array gives an empty array here, so the size check below also catches
    // unreadable suggestions.
    const QJsonArray rules = QJsonDocument::fromJson(request->rawSuggestionsJSON->toUtf8()).array();
    ASSERT_EQ(rules.size(), 1);
    EXPECT_EQ(rules.at(0)[u"type"_s], u"addRules"_s);
    EXPECT_EQ(rules.at(0)[u"destination"_s], u"localSettings"_s);

    const QList<QByteArray> stdinLines = CliFixtures::lines(u"04-bash-allow.stdin.jsonl"_s);
    // The answer is the second line of the recorded input; the count is asserted first because
    // at(1) needs it.
    ASSERT_EQ(stdinLines.size(), 2);
    const QString answer =
        Records::encodeControlResponse(request->requestId, PermissionDecision::allow(request->rawInputJSON));
    EXPECT_EQ(asObject(answer), asObject(QString::fromUtf8(stdinLines.at(1))));
    // The comparison of parsed objects can't see a line feed, so it is ruled out on the raw text.
    // This encoder leaves the line end to its caller, unlike encodeInterruptRequest, which ends
    // its record with one.
    EXPECT_FALSE(answer.contains(u'\n'));
}

// A deny needs only the request id and the message from our side, so the rest of the recorded
// request isn't parsed here. The message is the recorded one, since it is part of what is
// compared.
TEST(ProjectChatRecords, RecordedDenyAnswerMatchesWhatWeEncode)
{
    const std::optional<QString> id =
        Records::parseControlRequestId(controlRequestLine(u"05-bash-deny.stdout.jsonl"_s));
    ASSERT_TRUE(id.has_value());
    const QList<QByteArray> stdinLines = CliFixtures::lines(u"05-bash-deny.stdin.jsonl"_s);
    ASSERT_EQ(stdinLines.size(), 2);
    const QString answer =
        Records::encodeControlResponse(*id, PermissionDecision::deny(u"Denied by the harness user."_s));
    EXPECT_EQ(asObject(answer), asObject(QString::fromUtf8(stdinLines.at(1))));
}

TEST(ProjectChatRecords, UserMessageMatchesRecordedShapeAndRoundTrips)
{
    const QList<QByteArray> recorded = CliFixtures::lines(u"01-text-string.stdin.jsonl"_s);
    ASSERT_EQ(recorded.size(), 1);
    EXPECT_EQ(asObject(Records::encodeUserMessage(u"Say hello. [[fake:text]]"_s)),
              asObject(QString::fromUtf8(recorded.at(0))));

    // The protocol takes one record per line, so the line feed and carriage return must leave the
    // encoder as escapes. The quote, backslash, tab, U+2028, Hangul and closing tag only have to
    // come back unchanged after parsing; how they are written is left open.
    const QString awkward = u"quote \" back\\slash\nnew line\r\ttab \u2028 한글 </script>"_s;
    const QString record = Records::encodeUserMessage(awkward);
    EXPECT_FALSE(record.contains(u'\n'));
    EXPECT_FALSE(record.contains(u'\r'));
    EXPECT_EQ(asObject(record)[u"message"_s][u"content"_s].toString(), awkward);
}

TEST(ProjectChatRecords, InterruptRequestsCarryFreshIdsAndOneLineFeed)
{
    const QList<QByteArray> recorded = CliFixtures::lines(u"07-interrupt.stdin.jsonl"_s);
    ASSERT_EQ(recorded.size(), 3);
    const QJsonObject shape = asObject(QString::fromUtf8(recorded.at(1)));

    // Two requests are made so that their ids can be compared at the end: a repeated id would make
    // the answers impossible to tell apart.
    const QString first = Records::encodeInterruptRequest();
    const QString second = Records::encodeInterruptRequest();
    for (const QString& request : {first, second}) {
        // Ending in a line feed and holding exactly one means that there is none inside the
        // record.
        ASSERT_TRUE(request.endsWith(u'\n'));
        EXPECT_EQ(request.count(u'\n'), 1);
        QJsonObject object = asObject(request);
        const QString id = object[u"request_id"_s].toString();
        // The id is a fixed prefix and a UUID in upper-case hexadecimal, grouped 8-4-4-4-12 and
        // without braces. The anchors reject anything before or after it.
        EXPECT_TRUE(QRegularExpression(u"^drovik-interrupt-[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}$"_s)
                        .match(id)
                        .hasMatch())
            << id.toStdString();
        // The id differs on each call, so the recorded one is put in its place; after that the
        // whole object must equal the recording, extra keys included.
        object[u"request_id"_s] = shape[u"request_id"_s];
        EXPECT_EQ(object, shape);
    }
    EXPECT_NE(asObject(first)[u"request_id"_s], asObject(second)[u"request_id"_s]);
}

// The id holds a quote, a backslash and a line feed. Put into the text without escaping, it would
// break the JSON and asObject would report it; the later check shows that the same id comes back.
TEST(ProjectChatRecords, ErrorResponseEscapesTheRequestId)
{
    const QString id = u"a\"b\\c\nd"_s;
    const QJsonObject error = asObject(Records::encodeControlErrorResponse(id));
    EXPECT_EQ(error[u"type"_s], u"control_response"_s);
    EXPECT_EQ(error[u"response"_s][u"subtype"_s], u"error"_s);
    EXPECT_EQ(error[u"response"_s][u"request_id"_s], id);
    EXPECT_EQ(error[u"response"_s][u"error"_s], u"encode failed"_s);
    // This one is compared as text, which fixes the key order too. A QJsonObject keeps its keys
    // sorted and would write response before type, so building the record that way would change
    // this output.
    EXPECT_EQ(
        Records::encodeControlErrorResponse(u"r1"_s),
        uR"({"type":"control_response","response":{"subtype":"error","request_id":"r1","error":"encode failed"}})"_s);
}

// Each decision is encoded with the same id, and only the inner response object differs from case
// to case. Comparing that whole object also proves that optional keys are absent, not just empty.
TEST(ProjectChatRecords, DecisionObjects)
{
    struct Case {
        PermissionDecision decision;
        QJsonObject expected;
    };
    const QJsonArray rules{QJsonObject{{u"behavior"_s, u"allow"_s}}};
    // An allow must carry an updatedInput object: an array such as [1] or text that isn't JSON
    // becomes {}. Permissions have to be an array; a single rule object makes updatedPermissions
    // disappear while the allow itself stands.
    const Case cases[] = {
        {PermissionDecision::allow(u"{\"command\":\"ls\"}"_s),
         {{u"behavior"_s, u"allow"_s}, {u"updatedInput"_s, QJsonObject{{u"command"_s, u"ls"_s}}}}},
        {PermissionDecision::allow(u"[1]"_s),
         {{u"behavior"_s, u"allow"_s}, {u"updatedInput"_s, QJsonObject()}}},
        {PermissionDecision::allow(u"not json"_s),
         {{u"behavior"_s, u"allow"_s}, {u"updatedInput"_s, QJsonObject()}}},
        {PermissionDecision::allowWithPermissions(u"{}"_s, u"[{\"behavior\":\"allow\"}]"_s),
         {{u"behavior"_s, u"allow"_s}, {u"updatedInput"_s, QJsonObject()}, {u"updatedPermissions"_s, rules}}},
        {PermissionDecision::allowWithPermissions(u"{}"_s, u"{\"behavior\":\"allow\"}"_s),
         {{u"behavior"_s, u"allow"_s}, {u"updatedInput"_s, QJsonObject()}}},
        {PermissionDecision::deny(u"사용자가 거부했습니다"_s),
         {{u"behavior"_s, u"deny"_s}, {u"message"_s, u"사용자가 거부했습니다"_s}}},
    };
    for (const Case& c : cases) {
        const QJsonObject record = asObject(Records::encodeControlResponse(u"id-1"_s, c.decision));
        EXPECT_EQ(record[u"type"_s], u"control_response"_s);
        const QJsonObject response = record[u"response"_s].toObject();
        EXPECT_EQ(response[u"subtype"_s], u"success"_s);
        EXPECT_EQ(response[u"request_id"_s], u"id-1"_s);
        EXPECT_EQ(response[u"response"_s].toObject(), c.expected);
    }
}

TEST(ProjectChatRecords, PermissionRequestFallbacks)
{
    // The input is the number 5, not an object, yet the request is still accepted: the raw input
    // becomes {} and the summary and detail fall back to the tool name. Dropping the request
    // instead would leave the CLI without an answer.
    const std::optional<PermissionRequest> noInput =
        Records::parsePermissionRequest(requestWithInput(5), true);
    ASSERT_TRUE(noInput.has_value());
    EXPECT_EQ(noInput->displayName, u"Bash"_s);
    EXPECT_EQ(noInput->rawInputJSON, u"{}"_s);
    EXPECT_EQ(noInput->summary, u"Bash"_s);
    EXPECT_EQ(noInput->detail, u"Bash"_s);
    EXPECT_EQ(noInput->toolUseId, std::nullopt);
    EXPECT_EQ(noInput->rawSuggestionsJSON, std::nullopt);
    EXPECT_TRUE(noInput->remote);

    // Each line breaks one requirement: valid JSON, an object at the top, a request id, the
    // can_use_tool subtype, a tool name that is a string, and the control_request type. The checks
    // below use entries 2 and 3 by index, so new cases belong at the end.
    const QString broken[] = {
        u"not json"_s,
        u"[1]"_s,
        uR"({"type":"control_request","request":{"subtype":"can_use_tool","tool_name":"Bash"}})"_s,
        uR"({"type":"control_request","request_id":"r","request":{"subtype":"interrupt","tool_name":"Bash"}})"_s,
        uR"({"type":"control_request","request_id":"r","request":{"subtype":"can_use_tool","tool_name":5}})"_s,
        uR"({"type":"control_response","request_id":"r","request":{"subtype":"can_use_tool","tool_name":"B"}})"_s,
    };
    for (const QString& line : broken)
        EXPECT_EQ(Records::parsePermissionRequest(line, false), std::nullopt) << line.toStdString();
    // The tool name needs no request id.
    EXPECT_EQ(Records::controlRequestToolName(broken[2]), u"Bash"_s);
    EXPECT_EQ(Records::parseControlRequestId(broken[2]), std::nullopt);
    // The id is read without looking at the subtype: this line is an interrupt, which
    // parsePermissionRequest refuses, but its id r is still found.
    EXPECT_EQ(Records::parseControlRequestId(broken[3]), u"r"_s);
}

// The order of preference belongs to the function, not to the object, whose keys are sorted:
// prompt wins although description comes first there. An empty string or a number is passed over,
// a single space counts as text, and an input with no known key gives the tool name.
TEST(ProjectChatRecords, SummaryTakesFirstNonEmptyKey)
{
    const std::pair<QJsonObject, QString> cases[] = {
        {{{u"command"_s, u""_s}, {u"file_path"_s, u"/a/b"_s}}, u"/a/b"_s},
        {{{u"description"_s, u"d"_s}, {u"prompt"_s, u"p"_s}}, u"p"_s},
        {{{u"command"_s, u" "_s}, {u"path"_s, u"x"_s}}, u" "_s},
        {{{u"command"_s, 5}, {u"url"_s, u"http://x"_s}}, u"http://x"_s},
        {{{u"other"_s, u"x"_s}}, u"Tool"_s},
    };
    for (const auto& [input, summary] : cases)
        EXPECT_EQ(Records::permissionSummary(u"Tool"_s, input), summary);
}

TEST(ProjectChatRecords, DetailOrdersPriorityKeysThenNames)
{
    // Null alpha and blank beta get no line at all, so seven keys give five lines. Numbers and
    // booleans are written as their JSON text.
    const QJsonObject input{{u"zeta"_s, u"z"_s},     {u"content"_s, u"c"_s},
                            {u"command"_s, u"ls"_s}, {u"alpha"_s, QJsonValue::Null},
                            {u"beta"_s, u"   "_s},   {u"flag"_s, true},
                            {u"count"_s, 3}};
    EXPECT_EQ(Records::permissionDetail(u"T"_s, input),
              u"command: ls\ncontent: c\ncount: 3\nflag: true\nzeta: z"_s);
    EXPECT_EQ(Records::permissionDetail(u"T"_s, QJsonObject()), u"T"_s);
    // An input whose values are all dropped ends like an empty one, with the tool name, so the
    // detail is not left blank.
    EXPECT_EQ(Records::permissionDetail(u"T"_s, QJsonObject{{u"a"_s, QJsonValue::Null}}), u"T"_s);
}

TEST(ProjectChatRecords, RenderDetailValueTable)
{
    const QString face = u"\U0001F642"_s;
    // Strings are trimmed, then cut after 600 characters with the number left out: 600 stays
    // whole, 650 gives 600 and +50. The 601 faces take two UTF-16 units each, so a cut that
    // counted units would keep only 300 of them. The integer 9007199254740993 is 2^53+1, which a
    // double can't hold, so it must not pass through one. Strings inside arrays and objects keep
    // their spaces.
    const std::pair<std::optional<QJsonValue>, std::optional<QString>> cases[] = {
        {std::nullopt, std::nullopt},
        {QJsonValue(QJsonValue::Null), std::nullopt},
        {QJsonValue(u"   "_s), std::nullopt},
        {QJsonValue(u"  x \n"_s), u"x"_s},
        {QJsonValue(QString(600, u'a')), QString(600, u'a')},
        {QJsonValue(QString(650, u'a')), QString(600, u'a') + u"\u2026 (+50자)"_s},
        {QJsonValue(face.repeated(601)), face.repeated(600) + u"\u2026 (+1자)"_s},
        {QJsonValue(true), u"true"_s},
        {QJsonValue(false), u"false"_s},
        {QJsonValue(42), u"42"_s},
        {QJsonValue(-1.5), u"-1.5"_s},
        {QJsonValue(qint64(9007199254740993)), u"9007199254740993"_s},
        {QJsonValue(QJsonArray{1, u"a"_s}), uR"([1,"a"])"_s},
        {QJsonValue(QJsonObject{{u"k"_s, u" v "_s}}), uR"({"k":" v "})"_s},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(Records::renderDetailValue(value), text);
}

// Allow rules are kept with their destination rewritten from session to localSettings, and deny
// rules are dropped. One element that is no object, like the 5 beside a good rule, discards the
// whole list. When nothing is left the result is no value, never an empty list.
TEST(ProjectChatRecords, SanitizeSuggestionsTable)
{
    const QJsonObject allow{
        {u"type"_s, u"addRules"_s}, {u"behavior"_s, u"allow"_s}, {u"destination"_s, u"session"_s}};
    const QJsonObject deny{{u"behavior"_s, u"deny"_s}, {u"destination"_s, u"session"_s}};
    QJsonObject pinned = allow;
    pinned[u"destination"_s] = u"localSettings"_s;
    const std::pair<std::optional<QJsonValue>, std::optional<QList<QJsonObject>>> cases[] = {
        {QJsonValue(QJsonArray{allow, deny}), QList<QJsonObject>{pinned}},
        {QJsonValue(QJsonArray{deny}), std::nullopt},
        {QJsonValue(QJsonArray{allow, 5}), std::nullopt},
        {QJsonValue(allow), std::nullopt},
        {QJsonValue(QJsonArray{}), std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& [value, kept] : cases)
        EXPECT_EQ(Records::sanitizeSuggestions(value), kept);
}

TEST(ProjectChatRecords, QuestionRequestSkipsUnusableParts)
{
    const QJsonObject input{
        {u"questions"_s,
         QJsonArray{QJsonObject{{u"header"_s, u"no text"_s}},
                    QJsonObject{{u"question"_s, u"Pick"_s},
                                {u"header"_s, 5},
                                {u"multiSelect"_s, u"yes"_s},
                                {u"options"_s,
                                 QJsonArray{QJsonObject{{u"label"_s, u"A"_s}, {u"description"_s, u""_s}},
                                            QJsonObject{{u"description"_s, u"no label"_s}},
                                            QJsonObject{{u"label"_s, u"B"_s}, {u"description"_s, u"b"_s}}}}},
                    QJsonObject{{u"question"_s, u"More?"_s},
                                {u"multiSelect"_s, true},
                                {u"options"_s, QJsonArray{1}}}}},
        {u"extra"_s, 1}};
    // The record is written by toJson in its default indented form, so the parser gets JSON spread
    // over several lines here.
    QJsonObject line{{u"type"_s, u"control_request"_s},
                     {u"request_id"_s, u"q1"_s},
                     {u"request"_s, QJsonObject{{u"subtype"_s, u"can_use_tool"_s},
                                                {u"tool_name"_s, u"AskUserQuestion"_s},
                                                {u"tool_use_id"_s, u"tu9"_s},
                                                {u"input"_s, input}}}};
    const std::optional<QuestionRequest> request =
        Records::parseQuestionRequest(QString::fromUtf8(QJsonDocument(line).toJson()), true);
    ASSERT_TRUE(request.has_value());
    // The positions 0 and 1 count only the questions that were kept, since the first one has no
    // text and is skipped. A header that isn't a string becomes empty, multiSelect is true only
    // for a real boolean, an empty description becomes no value, and options without a label or of
    // the wrong type vanish. A question with no options left is still asked.
    const QList<QuestionRequest::Question> expected{
        {0, u"Pick"_s, QString(), {{u"A"_s, std::nullopt}, {u"B"_s, u"b"_s}}, false},
        {1, u"More?"_s, QString(), {}, true},
    };
    EXPECT_EQ(request->questions, expected);
    EXPECT_EQ(request->requestId, u"q1"_s);
    EXPECT_EQ(request->toolUseId, u"tu9"_s);
    EXPECT_TRUE(request->remote);
    // The raw input keeps all that the tool sent, skipped question and extra key included, because
    // the answer is later built on top of it.
    EXPECT_EQ(asObject(request->rawInputJSON), input);

    // No usable question at all means no request: an empty list, a question without text, an
    // element that is no object, and a string in place of the list.
    const QJsonValue unusable[] = {QJsonArray{}, QJsonArray{QJsonObject{{u"header"_s, u"h"_s}}},
                                   QJsonArray{5}, u"questions"_s};
    for (const QJsonValue& questions : unusable) {
        EXPECT_EQ(
            Records::parseQuestionRequest(
                requestWithInput(QJsonObject{{u"questions"_s, questions}}, u"AskUserQuestion"_s), false),
            std::nullopt);
    }
    // Another tool is no question.
    EXPECT_EQ(Records::parseQuestionRequest(requestWithInput(input, u"Bash"_s), false), std::nullopt);
}

// Answers are matched to questions by their place in the list and written into an object keyed by
// the question's text. The other keys of the raw input pass through, and the answers it already
// held are replaced.
TEST(ProjectChatRecords, QuestionAnswersPairByPosition)
{
    QuestionRequest request;
    request.rawInputJSON =
        uR"({"questions":[{"question":"Q1"},{"question":"Q2"}],"answers":{"old":"x"},"keep":1})"_s;
    request.questions = {{0, u"Q1"_s, {}, {}, false}, {1, u"Q2"_s, {}, {}, false}};

    // One answer for two questions: the labels A and B are joined with the trimmed free text into
    // "A, B, more". Q2 has no answer and gets no key, and the old entry is gone.
    const QJsonObject one =
        asObject(Records::encodeQuestionUpdatedInput(request, {{{u"A"_s, u"B"_s}, u"  more  "_s}}));
    EXPECT_EQ(one[u"answers"_s].toObject(), (QJsonObject{{u"Q1"_s, u"A, B, more"_s}}));
    EXPECT_EQ(one[u"keep"_s], 1);
    EXPECT_EQ(one[u"questions"_s].toArray().size(), 2);

    // The first answer has no label and only blanks, so it is left out; the second is free text
    // alone; the third has no question at its position and is ignored.
    const QJsonObject blank = asObject(
        Records::encodeQuestionUpdatedInput(request, {{{}, u"   "_s}, {{}, u"free"_s}, {{u"x"_s}, {}}}));
    EXPECT_EQ(blank[u"answers"_s].toObject(), (QJsonObject{{u"Q2"_s, u"free"_s}}));

    // With both questions named Q1 there is only one key to write to, and the later answer, b,
    // replaces a.
    request.questions[1].question = u"Q1"_s;
    const QJsonObject same =
        asObject(Records::encodeQuestionUpdatedInput(request, {{{u"a"_s}, {}}, {{u"b"_s}, {}}}));
    EXPECT_EQ(same[u"answers"_s].toObject(), (QJsonObject{{u"Q1"_s, u"b"_s}}));

    // Raw input that can't be parsed still gives a well-formed object. Its questions list is empty
    // although the request holds two, so the list comes from the raw input and not from the parsed
    // questions.
    request.rawInputJSON = u"broken"_s;
    EXPECT_EQ(asObject(Records::encodeQuestionUpdatedInput(request, {})),
              (QJsonObject{{u"questions"_s, QJsonArray()}, {u"answers"_s, QJsonObject()}}));
}
