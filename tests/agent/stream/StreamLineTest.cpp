/*
 * Checks that StreamLine::decode turns one line of JSON into a typed record, or into an error with
 * a kind and the path of the offending key, and that kind() then sorts the record by its type,
 * subtype and parent tool id. Recorded sessions are decoded first and counted by kind.
 * Hand-written lines then pin down strictness, key lookup, the mapping of keys to fields and the
 * order of dispatch. The last tests use StreamContent on its own, for the text of a tool result
 * and for clipping. The tests share only the recorded files, so they can run in any order.
 */
#include "agent/CliFixtures.h"

#include "agent/QtPrinters.h"

#include <agent/stream/StreamLine.h>

#include <QJsonArray>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <map>

using namespace Qt::StringLiterals;
using Kind = StreamLine::Kind;
using ErrorKind = StreamDecodeError::Kind;

namespace {

// Decodes each line of a recording and counts the records by kind. A line that fails is reported
// here and left out of the counts, so the caller's comparison fails as well. It uses EXPECT
// because the ASSERT macros cannot be used in a function that returns a value.
std::map<Kind, int> kindsOf(const QString& fixture)
{
    std::map<Kind, int> counts;
    for (const QByteArray& line : CliFixtures::lines(fixture)) {
        const auto decoded = StreamLine::decode(QByteArrayView(line));
        EXPECT_TRUE(decoded.has_value()) << fixture.toStdString() << ": " << line.left(200).toStdString()
                                         << " at " << (decoded ? "" : decoded.error().key.toStdString());
        if (decoded)
            ++counts[decoded->kind()];
    }
    return counts;
}

} // namespace

TEST(StreamLine, EveryRecordedLineDecodesToItsKind)
{
    // The maps are compared whole, so a kind that is not listed, such as unknown, fails the test
    // even when it occurs once. The first recording, for example, must give exactly 1 + 1 + 7 + 1
    // + 1 = 11 decoded lines.
    const std::pair<QString, std::map<Kind, int>> fixtures[] = {
        {u"01-text-string.stdout.jsonl"_s,
         {{Kind::systemInit, 1},
          {Kind::systemStatus, 1},
          {Kind::streamEvent, 7},
          {Kind::assistant, 1},
          {Kind::result, 1}}},
        {u"04-bash-allow.stdout.jsonl"_s,
         {{Kind::systemInit, 1},
          {Kind::systemStatus, 2},
          {Kind::streamEvent, 20},
          {Kind::assistant, 3},
          {Kind::controlRequest, 1},
          {Kind::user, 1},
          {Kind::result, 1}}},
        {u"05-bash-deny.stdout.jsonl"_s,
         {{Kind::systemInit, 1},
          {Kind::systemStatus, 2},
          {Kind::streamEvent, 21},
          {Kind::assistant, 3},
          {Kind::controlRequest, 1},
          {Kind::user, 1},
          {Kind::result, 1}}},
        {u"07-interrupt.stdout.jsonl"_s,
         {{Kind::systemInit, 2},
          {Kind::systemStatus, 2},
          {Kind::streamEvent, 13},
          {Kind::assistant, 2},
          {Kind::controlResponse, 1},
          {Kind::user, 1},
          {Kind::result, 2}}},
    };
    for (const auto& [fixture, expected] : fixtures)
        EXPECT_EQ(kindsOf(fixture), expected) << fixture.toStdString();
}

TEST(StreamLine, RecordedInitAndResultCarryTheirFields)
{
    const QList<QByteArray> lines = CliFixtures::lines(u"07-interrupt.stdout.jsonl"_s);
    // Calling first() on an empty list is undefined, so the test has to stop here if the recording
    // cannot be read.
    ASSERT_FALSE(lines.isEmpty());
    const auto init = StreamLine::decode(QByteArrayView(lines.first()));
    ASSERT_TRUE(init.has_value());
    EXPECT_EQ(init->subtype, u"init"_s);
    EXPECT_TRUE(init->sessionId.has_value());
    EXPECT_EQ(init->permissionMode, u"default"_s);
    ASSERT_TRUE(init->capabilities.has_value());
    EXPECT_TRUE(init->capabilities->contains(u"interrupt_receipt_v1"_s));
    ASSERT_TRUE(init->slashCommands.has_value());
    EXPECT_TRUE(init->slashCommands->contains(u"compact"_s));

    // Holds the last record with the wanted subtype. Lines that do not decode are skipped in this
    // search, and the check after the loop fails if nothing was found.
    std::optional<StreamLine> aborted;
    for (const QByteArray& line : lines) {
        const auto decoded = StreamLine::decode(QByteArrayView(line));
        if (decoded && decoded->subtype == u"error_during_execution"_s)
            aborted = *decoded;
    }
    ASSERT_TRUE(aborted.has_value());
    EXPECT_EQ(aborted->isError, true);
    // A missing cost reads as 0 and so fails the comparison too. The tolerance allows for decimal
    // fractions that have no exact binary form.
    EXPECT_NEAR(aborted->totalCostUsd.value_or(0), 0.027474, 1e-9);
    EXPECT_EQ(aborted->permissionDenials, QList<DenialInfo>());
    ASSERT_TRUE(aborted->modelUsage.has_value());
    // For an unknown model value() returns a default usage, which differs from the expected
    // numbers, so a missing entry is caught by the same comparison.
    const StreamModelUsage usage = aborted->modelUsage->value(u"claude-sonnet-5-5"_s);
    EXPECT_EQ(usage, (StreamModelUsage{13702, 7, 0, 0, 1000000}));
}

TEST(StreamLine, StrictnessTable)
{
    // Pairs a line with the error it must give. The comparison covers the kind and the key, so a
    // line refused for the wrong reason fails too.
    struct Case {
        QByteArray line;
        std::optional<StreamDecodeError> error; // none: decodes
    };
    const auto wrong = [](const char* key) {
        return StreamDecodeError{ErrorKind::wrongType, QString::fromUtf8(key)};
    };
    // The expected keys fix how a path is written. Object members are joined by dots and array
    // positions stand in brackets, as in message.content[1]. The entries of a map leave out their
    // own key: a bad count under model "m" is reported as modelUsage.inputTokens. A wrong element
    // in an array of text names only the array, as with slash_commands. Errors about the whole
    // line have an empty key. A null type counts as missing, not as a wrong type.
    const Case cases[] = {
        {R"({"type":"assistant"})", {}},
        {R"({"subtype":"init"})", StreamDecodeError{ErrorKind::missingKey, u"type"_s}},
        {R"({"type":null})", StreamDecodeError{ErrorKind::missingKey, u"type"_s}},
        {R"({"type":5})", wrong("type")},
        {R"([{"type":"user"}])", StreamDecodeError{ErrorKind::notAnObject, {}}},
        {R"("user")", StreamDecodeError{ErrorKind::invalidJson, {}}},
        {R"({"type":"user")", StreamDecodeError{ErrorKind::invalidJson, {}}},
        {"", StreamDecodeError{ErrorKind::invalidJson, {}}},
        {"{\"type\":\"user\",\"result\":\"\xff\"}", StreamDecodeError{ErrorKind::invalidUtf8, {}}},
        // null is absent; strings, numbers and objects are no booleans
        {R"({"type":"result","is_error":null})", {}},
        {R"({"type":"result","is_error":"true"})", wrong("is_error")},
        {R"({"type":"result","is_error":1})", wrong("is_error")},
        // numbers take integers and fractions; integers take neither fractions nor text
        {R"({"type":"result","total_cost_usd":3})", {}},
        {R"({"type":"result","total_cost_usd":"0.1"})", wrong("total_cost_usd")},
        {R"({"type":"system","usage":{"total_tokens":12.5}})", wrong("usage.total_tokens")},
        {R"({"type":"system","usage":{"total_tokens":"12"}})", wrong("usage.total_tokens")},
        {R"({"type":"system","usage":{"total_tokens":9223372036854775807}})", {}},
        {R"({"type":"system","usage":{"total_tokens":1e30}})", wrong("usage.total_tokens")},
        {R"({"type":"system","usage":[]})", wrong("usage")},
        // a text field given a number
        {R"({"type":"system","subtype":7})", wrong("subtype")},
        // arrays of text must hold only text
        {R"({"type":"system","slash_commands":["a",null]})", wrong("slash_commands")},
        {R"({"type":"system","capabilities":"interrupt_receipt_v1"})", wrong("capabilities")},
        // a user record's content must be an array of blocks
        {R"({"type":"user","message":{"content":"hello"}})", wrong("message.content")},
        {R"({"type":"user","message":{"content":[{"type":"text"},5]}})", wrong("message.content[1]")},
        {R"({"type":"user","message":{"content":[{"type":"tool_result","is_error":"no"}]}})",
         wrong("message.content[0].is_error")},
        // stream events need an event type, not a delta type
        {R"({"type":"stream_event","event":{"index":0}})",
         StreamDecodeError{ErrorKind::missingKey, u"event.type"_s}},
        {R"({"type":"stream_event","event":{"type":"content_block_delta","delta":{"text":"x"}}})", {}},
        {R"({"type":"stream_event","event":{"type":"content_block_delta","delta":{"type":"text_delta","text":1}}})",
         wrong("event.delta.text")},
        {R"({"type":"result","modelUsage":{"m":{"inputTokens":1.5}}})", wrong("modelUsage.inputTokens")},
        {R"({"type":"result","modelUsage":{"m":3}})", wrong("modelUsage")},
        {R"({"type":"rate_limit_event","rate_limit_info":{"unifiedWindows":{"five_hour":{"resetsAt":"soon"}}}})",
         wrong("rate_limit_info.unifiedWindows.resetsAt")},
        {R"({"type":"system","workflow_progress":[{"type":"workflow_agent","index":"1"}]})",
         wrong("workflow_progress[0].index")},
        {R"({"type":"result","permission_denials":{"tool_name":"Bash"}})", wrong("permission_denials")},
        // a system record's note in words (the CLI's refused shell redirection) is no conversation message;
        // a user or assistant record's message must still be an object
        {R"({"type":"system","subtype":"permission_denied","message":"Permission to write .git/config denied"})",
         {}},
        {R"({"type":"user","message":"hello"})", wrong("message")},
        // unknown keys are ignored everywhere, whatever their type
        {R"({"type":"x","new_key":[1,{"a":null}],"event":{"type":"t","extra":true},"message":{"id":5}})", {}},
    };
    for (const Case& c : cases) {
        const auto decoded = StreamLine::decode(QByteArrayView(c.line));
        if (!c.error) {
            EXPECT_TRUE(decoded.has_value()) << c.line.toStdString() << " failed at "
                                             << (decoded ? "" : decoded.error().key.toStdString());
        } else {
            // ASSERT is needed because error() may not be called on a decoded line. One line that
            // is wrongly accepted therefore ends the table, while a wrong kind or key only marks
            // its own case.
            ASSERT_FALSE(decoded.has_value()) << c.line.toStdString();
            EXPECT_EQ(decoded.error().kind, c.error->kind) << c.line.toStdString();
            EXPECT_EQ(decoded.error().key, c.error->key) << c.line.toStdString();
        }
    }
}

// Repeated keys and keys led by a raw byte order mark read as QJsonObject::value reads them.
TEST(StreamLine, KeysAreFoundAsQJsonObjectFindsThem)
{
    // An absent type means that decode must refuse the line. An absent modelUsage means that the
    // field itself must be absent, which is different from an empty map.
    struct Case {
        QByteArray line;
        std::optional<QString> type; // none: the line gives no record
        std::optional<QMap<QString, StreamModelUsage>> modelUsage;
    };
    // A usage with its default fields, expected wherever a model is given as an empty object.
    const StreamModelUsage none;
    StreamModelUsage two;
    two.inputTokens = 2;
    // In the case with a marked and a plain "a", the two keys are listed under the same name, so
    // the map has one entry, and it must hold the empty usage of the marked key, not the 2 of the
    // plain one. That literal is split because "a" right after \xBF would be taken as a further
    // hex digit. In the last case the mark is a JSON escape inside a raw string, so the decoder
    // sees six plain characters.
    const Case cases[] = {
        // only the last of a repeated map key is read, so an earlier bad one does not discard the line
        {R"({"type":"x","modelUsage":{"a":{"inputTokens":"x"},"a":{}}})", u"x"_s,
         QMap<QString, StreamModelUsage>{{u"a"_s, none}}},
        {R"({"type":"x","modelUsage":{"a":{},"b":{"inputTokens":2},"a":{"inputTokens":2}}})", u"x"_s,
         QMap<QString, StreamModelUsage>{{u"a"_s, two}, {u"b"_s, two}}},
        // a key led by a raw mark is another key, though it is listed without the mark
        {"{\"\xEF\xBB\xBFtype\":\"x\"}", std::nullopt, std::nullopt},
        {"{\"type\":\"a\",\"\xEF\xBB\xBFtype\":\"b\"}", u"a"_s, std::nullopt},
        {"{\"\xEF\xBB\xBFtype\":\"b\",\"type\":\"a\"}", u"a"_s, std::nullopt},
        {"{\"type\":\"x\",\"modelUsage\":{\"\xEF\xBB\xBF"
         "a\":{},\"a\":{\"inputTokens\":2}}}",
         u"x"_s, QMap<QString, StreamModelUsage>{{u"a"_s, none}}},
        // an escaped mark stays in the key
        {R"({"\ufefftype":"x","type":"y"})", u"y"_s, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto decoded = StreamLine::decode(QByteArrayView(c.line));
        EXPECT_EQ(decoded.has_value(), c.type.has_value()) << c.line.toStdString();
        // Covers both a refused line, which has no record to look at, and a line that decoded
        // against expectation, which the check above has already reported.
        if (!decoded || !c.type)
            continue;
        EXPECT_EQ(decoded->type, *c.type) << c.line.toStdString();
        EXPECT_EQ(decoded->modelUsage, c.modelUsage) << c.line.toStdString();
    }
}

TEST(StreamLine, OnlyTypeGivesEveryOtherFieldAbsent)
{
    // Passes a QString where the tests above pass bytes, so this form of input is covered as well.
    const auto decoded = StreamLine::decode(u"{\"type\":\"assistant\"}"_s);
    ASSERT_TRUE(decoded.has_value());
    // Comparing with a record that has only its type set catches any field that decode fills
    // although its key is absent.
    StreamLine expected;
    expected.type = u"assistant"_s;
    EXPECT_EQ(*decoded, expected);
}

TEST(StreamLine, TaskRecordKeysMapToFields)
{
    // The line breaks inside the raw string are whitespace between JSON members, which the parser
    // must accept. The patch also carries a key "x" that has no field and must be ignored.
    const QByteArray line = R"({"type":"system","subtype":"task_progress","parent_tool_use_id":"toolu_1",
        "task_id":"t1","subagent_type":"Explore","task_description":"look","description":"d","last_tool_name":"Read",
        "summary":"s","output_file":"/tmp/o","status":"running","patch":{"status":"done","x":1},
        "usage":{"total_tokens":10,"tool_uses":2,"duration_ms":300},"task_type":"local_agent","workflow_name":"wf",
        "workflow_progress":[{"type":"workflow_phase","index":1,"title":"Plan"},
          {"type":"workflow_agent","index":2,"label":"a","phaseIndex":1,"phaseTitle":"Plan","model":"opus",
           "state":"done","tokens":5,"toolCalls":3,"durationMs":70,"attempt":1}]})";
    const auto decoded = StreamLine::decode(QByteArrayView(line));
    // The message is evaluated only when the assertion fails, so error() is not called on a
    // decoded line.
    ASSERT_TRUE(decoded.has_value()) << decoded.error().key.toStdString();
    // The whole record is compared, so a value that lands in a second field is noticed as well as
    // one that is lost. The two descriptions have different texts, "look" and "d", to tell
    // task_description from description.
    StreamLine expected;
    expected.type = u"system"_s;
    expected.subtype = u"task_progress"_s;
    expected.parentToolUseId = u"toolu_1"_s;
    expected.taskId = u"t1"_s;
    expected.subagentType = u"Explore"_s;
    expected.taskDescription = u"look"_s;
    expected.description = u"d"_s;
    expected.lastToolName = u"Read"_s;
    expected.summary = u"s"_s;
    expected.outputFile = u"/tmp/o"_s;
    expected.status = u"running"_s;
    expected.patch = StreamPatch{
        .status = u"done"_s, .isBackgrounded = {}, .description = {}, .summary = {}, .outputFile = {}};
    expected.usage = StreamUsage{10, 2, 300};
    expected.taskType = u"local_agent"_s;
    expected.workflowName = u"wf"_s;
    // The values are given by position, so reordering the fields of StreamWorkflowEntry changes
    // what is expected here. In the second entry tokens 5, toolCalls 3 and durationMs 70 differ,
    // so a swap among them would show.
    expected.workflowProgress = QList<StreamWorkflowEntry>{
        {u"workflow_phase"_s, 1, u"Plan"_s, {}, {}, {}, {}, {}, {}, {}, {}, {}},
        {u"workflow_agent"_s, 2, {}, u"a"_s, 1, u"Plan"_s, u"opus"_s, u"done"_s, 5, 3, 70, 1},
    };
    EXPECT_EQ(*decoded, expected);
    // The record also has a parent tool id, which would make other system records subagent
    // activity; the task subtype must win.
    EXPECT_EQ(decoded->kind(), Kind::systemTask);
}

TEST(StreamLine, MessageAndRateLimitKeysMapToFields)
{
    const auto assistant = StreamLine::decode(
        uR"({"type":"assistant","message":{"model":"m1","usage":{"input_tokens":1,"cache_read_input_tokens":2,
        "cache_creation_input_tokens":3,"output_tokens":4},"content":[{"type":"text","text":"ignored"},
        {"type":"tool_use","id":"tu1","name":"Bash","input":{"command":"ls"}},
        {"type":"tool_result","tool_use_id":"tu0","content":"out","is_error":true}]}})"_s);
    ASSERT_TRUE(assistant.has_value());
    // Positional again: type, id, name, input, tool use id, content and error flag. The text block
    // keeps only its type, as its "text" value has no place in StreamContent. The usage numbers 1
    // to 4 follow the order input, cache read, cache creation, output.
    const StreamMessage expectedMessage{
        QList<StreamContent>{
            {u"text"_s, {}, {}, {}, {}, {}, {}},
            {u"tool_use"_s,
             u"tu1"_s,
             u"Bash"_s,
             QJsonValue(QJsonObject{{u"command"_s, u"ls"_s}}),
             {},
             {},
             {}},
            {u"tool_result"_s, {}, {}, {}, u"tu0"_s, QJsonValue(u"out"_s), true},
        },
        StreamMessageUsage{1, 2, 3, 4},
        u"m1"_s,
    };
    EXPECT_EQ(assistant->message, expectedMessage);

    const auto event = StreamLine::decode(
        uR"({"type":"rate_limit_event","rate_limit_info":{"status":"allowed_warning","overageStatus":"rejected",
        "overageDisabledReason":"org","isUsingOverage":false,"unifiedWindows":{"five_hour":{"utilization":0.5,
        "resetsAt":1760000000},"seven_day":{}}}})"_s);
    ASSERT_TRUE(event.has_value());
    EXPECT_EQ(event->kind(), Kind::rateLimitEvent);
    // The empty seven_day object must still give an entry in the map, with nothing set in it. A
    // window is not dropped for having no values.
    const StreamRateLimitInfo expectedInfo{
        u"allowed_warning"_s, u"rejected"_s, u"org"_s, false,
        QMap<QString, StreamRateLimitWindow>{{u"five_hour"_s, {0.5, 1760000000.0}}, {u"seven_day"_s, {}}}};
    EXPECT_EQ(event->rateLimitInfo, expectedInfo);
}

TEST(StreamLine, FreeFormValuesKeepTheirShape)
{
    // The first input holds a number, a text, a null and a boolean, to show that a free-form value
    // is kept as it was written. The second input is null as a whole.
    const auto decoded = StreamLine::decode(
        uR"({"type":"assistant","message":{"content":[{"type":"tool_use","input":{"k":[1,"s",null,true]}},
        {"type":"tool_use","input":null}]}})"_s);
    ASSERT_TRUE(decoded.has_value());
    const QList<StreamContent> blocks = *decoded->message->content;
    const JSONValue input = *blocks.at(0).input;
    ASSERT_TRUE(input.isObject());
    const QJsonArray array = input.toObject().value(u"k"_s).toArray();
    // Has to hold before the elements are looked at, because at() requires a valid index.
    ASSERT_EQ(array.size(), 4);
    EXPECT_TRUE(array.at(0).isDouble());
    EXPECT_TRUE(array.at(1).isString());
    EXPECT_TRUE(array.at(2).isNull());
    EXPECT_TRUE(array.at(3).isBool());
    // A null input counts as absent, while the null inside the array above stays an element of its
    // own.
    EXPECT_EQ(blocks.at(1).input, std::nullopt);
}

TEST(StreamLine, OddDenialsKeepTheirPlace)
{
    // The adjacent literals are joined before the suffix applies, so this is one line of JSON. It
    // lists nine denials, several with a wrong type somewhere. Unlike the fields in the strictness
    // table, a bad entry here must not refuse the line.
    const auto decoded = StreamLine::decode(
        uR"({"type":"result","permission_denials":[{"tool_name":"Bash"},5,{"tool_name":3},)"
        uR"({"tool_name":"Write","tool_input":{"file_path":"/p/CLAUDE.md","content":"x"}},)"
        uR"({"tool_name":"NotebookEdit","tool_input":{"notebook_path":"/p/n.ipynb"}},)"
        uR"({"tool_name":"Edit","tool_input":{"file_path":3}},{"tool_name":"Bash","tool_input":"ls"},)"
        uR"({"tool_name":"Bash","tool_use_id":"toolu_7","tool_input":{"command":"printf x > CLAUDE.md"}},)"
        uR"({"tool_name":"Bash","tool_use_id":8,"tool_input":{"command":["rm"]}}]})"_s);
    ASSERT_TRUE(decoded.has_value());
    const std::optional<QString> none;
    // The fields are tool name, file path, command and tool use id. An entry with no usable tool
    // name becomes an empty one, so the list keeps its nine places and positions still match the
    // input. Either file_path or notebook_path fills the path. A wrong type loses only its own
    // value: the last entry keeps "Bash" but drops the id 8 and the command given as an array.
    EXPECT_EQ(decoded->permissionDenials,
              (QList<DenialInfo>{{u"Bash"_s, none, none, none},
                                 {},
                                 {},
                                 {u"Write"_s, u"/p/CLAUDE.md"_s, none, none},
                                 {u"NotebookEdit"_s, u"/p/n.ipynb"_s, none, none},
                                 {u"Edit"_s, none, none, none},
                                 {u"Bash"_s, none, none, none},
                                 {u"Bash"_s, none, u"printf x > CLAUDE.md"_s, u"toolu_7"_s},
                                 {u"Bash"_s, none, none, none}}));
}

TEST(StreamLine, KindFollowsDispatchOrder)
{
    // The order of precedence shows where two rules fit the same line. A control request and a
    // task subtype win over a parent tool id, but the parent id wins over assistant and over
    // system init. A null parent id counts as none. The prefix "task_" alone is enough for a task,
    // while hooks go by whole names, so hook_progress is unknown. Matching is case-sensitive.
    const std::pair<const char*, Kind> cases[] = {
        {R"({"type":"control_request","parent_tool_use_id":"p"})", Kind::controlRequest},
        {R"({"type":"rate_limit_event"})", Kind::rateLimitEvent},
        {R"({"type":"system","subtype":"task_started","parent_tool_use_id":"p"})", Kind::systemTask},
        {R"({"type":"system","subtype":"task_"})", Kind::systemTask},
        {R"({"type":"assistant","parent_tool_use_id":"p"})", Kind::subagentActivity},
        {R"({"type":"system","subtype":"init","parent_tool_use_id":"p"})", Kind::subagentActivity},
        {R"({"type":"system","subtype":"init"})", Kind::systemInit},
        {R"({"type":"system","subtype":"status"})", Kind::systemStatus},
        {R"({"type":"system","subtype":"api_retry"})", Kind::systemApiRetry},
        {R"({"type":"system","subtype":"Init"})", Kind::unknown},
        {R"({"type":"system"})", Kind::unknown},
        {R"({"type":"system","subtype":"hook_response"})", Kind::systemHook},
        {R"({"type":"system","subtype":"hook_started"})", Kind::systemHook},
        {R"({"type":"system","subtype":"hook_progress"})", Kind::unknown},
        {R"({"type":"system","subtype":"permission_denied"})", Kind::systemPermissionDenied},
        {R"({"type":"stream_event"})", Kind::streamEvent},
        {R"({"type":"assistant","parent_tool_use_id":null})", Kind::assistant},
        {R"({"type":"user"})", Kind::user},
        {R"({"type":"result","subtype":"error_max_turns"})", Kind::result},
        {R"({"type":"control_response"})", Kind::controlResponse},
        {R"({"type":"Assistant"})", Kind::unknown},
        {R"({"type":""})", Kind::unknown},
    };
    for (const auto& [line, kind] : cases) {
        const auto decoded = StreamLine::decode(QByteArrayView(line));
        // An unfamiliar or even empty type still decodes; only its kind is unknown. Refusing such
        // a line would be an error here.
        ASSERT_TRUE(decoded.has_value()) << line;
        EXPECT_EQ(decoded->kind(), kind) << line;
    }
}

TEST(StreamContent, ResultTextTable)
{
    // A plain string is returned as it is. From an array, each object with a string under "text"
    // adds its text, even without a "type", and the parts are joined by line breaks. The block
    // without text adds no empty line, so A, nothing and B give "A\nB". An array without usable
    // text, a number, a bare object and absent content all give no text, which is not the same as
    // an empty one.
    const std::pair<std::optional<JSONValue>, std::optional<QString>> cases[] = {
        {JSONValue(u"plain"_s), u"plain"_s},
        {JSONValue(QJsonArray{QJsonObject{{u"type"_s, u"text"_s}, {u"text"_s, u"A"_s}},
                              QJsonObject{{u"type"_s, u"x"_s}}, QJsonObject{{u"text"_s, u"B"_s}}}),
         u"A\nB"_s},
        {JSONValue(QJsonArray{}), std::nullopt},
        {JSONValue(QJsonArray{QJsonObject{{u"text"_s, 5}}, u"text"_s}), std::nullopt},
        {JSONValue(5), std::nullopt},
        {JSONValue(QJsonObject{{u"text"_s, u"A"_s}}), std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& [content, text] : cases) {
        StreamContent block;
        block.type = u"tool_result"_s;
        block.content = content;
        EXPECT_EQ(block.resultText(), text);
    }
}

TEST(StreamContent, ClipCountsCharactersNotBytes)
{
    const QString face = u"\U0001F642"_s;  // two UTF-16 units, one character
    const QString accented = u"e\u0301"_s; // two code points, one character
    // Whitespace at both ends goes first, and a text with nothing left gives no value. The rest is
    // cut after 400 characters as a reader sees them, and the ellipsis is added only after a cut,
    // so a clipped text has 401. The 400 faces take 800 UTF-16 units and stay whole. In the last
    // case the 200 leading line breaks are trimmed; what remains is 502 units but 252 characters,
    // because each \r\n counts as one, so it is not cut.
    const std::pair<QString, std::optional<QString>> cases[] = {
        {u" \n\t\r\n "_s, std::nullopt},
        {QString(), std::nullopt},
        {u"  ok \n"_s, u"ok"_s},
        {QString(400, u'a'), QString(400, u'a')},
        {QString(401, u'a'), QString(400, u'a') + u"\u2026"_s},
        {face.repeated(400), face.repeated(400)},
        {accented.repeated(401), accented.repeated(400) + u"\u2026"_s},
        {u"\r\n"_s.repeated(200) + u"x"_s + u"\r\n"_s.repeated(250) + u"y"_s,
         u"x"_s + u"\r\n"_s.repeated(250) + u"y"_s},
    };
    for (const auto& [text, clipped] : cases)
        EXPECT_EQ(StreamContent::clip(text), clipped) << text.left(20).toStdString();
}
