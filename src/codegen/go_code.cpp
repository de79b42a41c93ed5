// The program for Go 1.19 or later, standard library only, in one file that `go run` or
// `go build` takes as it is. Its frame: the header, imports, JSON values read and written,
// main; the filling is go_fill.cpp, the signing and sending go_send.cpp.

#include <algorithm>
#include <cmath>
#include <set>

#include "codegen/go_parts.h"
#include "codegen/language_writers.h"

namespace botcode {

namespace gocode {

namespace {

// The @CARD@, @DATA_USAGE@ and @DATA_DOC@ markers are filled only after the whole program is put
// together, at the end of writeGo.
const char* const kHeader =
    R"GO(// Command send_card sends @CARD@ to a Hivora channel through the bot send-message
// endpoint.
//
// Usage: go run send_card.go [--config FILE]@DATA_USAGE@
//@DATA_DOC@
// The endpoint, channel, application key and signing secret come from the environment
// (HV_BOT_ENDPOINT, HV_CHANNEL_ID, HV_APP_KEY, HV_SIGNING_SECRET) or, for the ones not set
// there, from the members botEndpoint, channelId, appKey and signingSecret of the editor's
// configuration file given with --config. Prints the platform's result; on a refusal prints
// the platform's code and message and exits with status 1.
package main
)GO";

// Always emitted first among the declarations, whether or not anything names it; it is not one of
// the pieces chosen by name.
const char* const kConstants = R"GO(
const (
	sendPath            = "/webapi/bot/sendmessage"
	contentType         = "application/json; charset=utf-8"
	transactionAlphabet = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
	transactionLength   = 12
	timeout             = 30 * time.Second
)

// settingSources names, for each setting, its environment variable and its member in the
// editor's configuration file.
var settingSources = []struct{ variable, member string }{
	{"HV_BOT_ENDPOINT", "botEndpoint"},
	{"HV_CHANNEL_ID", "channelId"},
	{"HV_APP_KEY", "appKey"},
	{"HV_SIGNING_SECRET", "signingSecret"},
}
)GO";

// Object is the piece that both literal() output ("Object{...}") and readJSON rely on, so it is
// pulled in whenever either one appears in the program.
const char* const kObject = R"GO(
// Object is a JSON object whose members keep their order, which a Go map would not.
type Object []Member

// Member is one member of an Object.
type Member struct {
	Name  string
	Value any
}
)GO";

// Since with replaces a member in place, a name repeated in the data file keeps the position of
// its first appearance and the value of its last.
const char* const kWith = R"GO(
// with sets a member: in its place when the object has it, else at the end.
func (o Object) with(name string, value any) Object {
	for i := range o {
		if o[i].Name == name {
			o[i].Value = value
			return o
		}
	}
	return append(o, Member{name, value})
}
)GO";

// JSON values are nil, bool, string, int (an integer), uint64 (an integer above int's
// range), float64 (a decimal: 1.0 is not 1), []any and Object.
const char* const kJsonText = R"GO(
// jsonText is compact JSON as the editor writes it: members in their order, decimals
// apart from integers, text beyond ASCII as it is.
func jsonText(value any) string {
	var b strings.Builder
	writeJSON(&b, value)
	return b.String()
}

func writeJSON(b *strings.Builder, value any) {
	switch value := value.(type) {
	case nil:
		b.WriteString("null")
	case bool:
		b.WriteString(strconv.FormatBool(value))
	case int:
		b.WriteString(strconv.Itoa(value))@UNSIGNED@@DECIMAL@
	case string:
		writeString(b, value)
	case []any:
		b.WriteByte('[')
		for i, element := range value {
			if i > 0 {
				b.WriteByte(',')
			}
			writeJSON(b, element)
		}
		b.WriteByte(']')
	case Object:
		b.WriteByte('{')
		for i, member := range value {
			if i > 0 {
				b.WriteByte(',')
			}
			writeString(b, member.Name)
			b.WriteByte(':')
			writeJSON(b, member.Value)
		}
		b.WriteByte('}')
	}
}

var escapes = map[rune]string{'"': `\"`, '\\': `\\`, '\b': `\b`, '\f': `\f`, '\n': `\n`, '\r': `\r`, '\t': `\t`}

// writeString writes a JSON string: quotes, backslashes and control characters escaped,
// everything else as it is.
func writeString(b *strings.Builder, text string) {
	b.WriteByte('"')
	for _, r := range text {
		if escape, ok := escapes[r]; ok {
			b.WriteString(escape)
		} else if r < 0x20 {
			fmt.Fprintf(b, "\\u%04x", r)
		} else {
			b.WriteRune(r)
		}
	}
	b.WriteByte('"')
}
)GO";

// Spliced into writeJSON right after the int case in place of @UNSIGNED@, and only when the card
// can hold such integers; @DECIMAL@ follows it in the same way.
const char* const kUnsignedCase = R"GO(
	case uint64:
		b.WriteString(strconv.FormatUint(value, 10)))GO";

// Being present or absent decides whether writeJSON names numberText, so the numberText piece and
// its math and fmt uses enter the program only when decimals can occur.
const char* const kDecimalCase = R"GO(
	case float64:
		b.WriteString(numberText(value)))GO";

// Traced: 0.5 formats as "5e-01", digits "5", k=1, n=0, the third case gives "0.5"; 30 gives
// "3e+01", k=1, n=2, the first case gives "30.0"; 123.45 gives digits "12345", n=3, the second
// case gives "123.45"; 1e-5 gives n=-4, no case matches, so it ends as "1e-05".
const char* const kNumberText = R"GO(
// numberText writes a decimal in its shortest form: "0.5", "30.0", "1e+21", "1e-05";
// plain notation from 1e-5 to below 1e15, an exponent of at least two digits outside.
func numberText(decimal float64) string {
	if decimal == 0 {
		if math.Signbit(decimal) {
			return "-0.0"
		}
		return "0.0"
	}
	sign := ""
	if decimal < 0 {
		sign = "-"
	}
	// Precision -1 gives the shortest digits that read back as the same number.
	mantissa, exponent, _ := strings.Cut(strconv.FormatFloat(math.Abs(decimal), 'e', -1, 64), "e")
	digits := strings.Replace(mantissa, ".", "", 1)
	k := len(digits)
	n, _ := strconv.Atoi(exponent)
	n++
	switch {
	case k <= n && n <= 15:
		return sign + digits + strings.Repeat("0", n-k) + ".0"
	case 0 < n && n <= 15:
		return sign + digits[:n] + "." + digits[n:]
	case -4 < n && n <= 0:
		return sign + "0." + strings.Repeat("0", -n) + digits
	}
	rest := ""
	if k > 1 {
		rest = "." + digits[1:]
	}
	power := n - 1
	powerSign := "+"
	if power < 0 {
		power, powerSign = -power, "-"
	}
	return fmt.Sprintf("%s%s%se%s%02d", sign, digits[:1], rest, powerSign, power)
}
)GO";

// decoder.UseNumber makes numbers arrive as json.Number text, so numberValue decides integer or
// decimal itself. After the value, one more Token must be io.EOF, otherwise the file has trailing
// text. An EOF that occurs inside the value is reworded as a text that ends too early.
const char* const kReadData = R"GO(
// readData reads a data set: a JSON object.
func readData(path string) (Object, error) {
	text, err := os.ReadFile(path)
	if err != nil {
		return nil, fmt.Errorf("cannot read the data file %s: %v", path, innermost(err))
	}
	decoder := json.NewDecoder(bytes.NewReader(text))
	decoder.UseNumber()
	data, err := readJSON(decoder)
	if err == nil {
		if _, end := decoder.Token(); end != io.EOF {
			err = fmt.Errorf("text after the JSON value")
		}
	}
	if err == io.EOF || err == io.ErrUnexpectedEOF {
		err = fmt.Errorf("the text ends before the JSON value does")
	}
	if err != nil {
		return nil, fmt.Errorf("the data file %s is not JSON: %v", path, err)
	}
	object, ok := data.(Object)
	if !ok {
		return nil, fmt.Errorf("%s: the data set must be a JSON object", path)
	}
	return object, nil
}

// readJSON reads one JSON value, keeping what encoding/json's maps and float64 lose:
// objects keep their members' order, and integers stay apart from decimals.
func readJSON(decoder *json.Decoder) (any, error) {
	token, err := decoder.Token()
	if err != nil {
		return nil, err
	}
	switch token := token.(type) {
	case json.Delim:
		if token == '[' {
			array := []any{}
			for decoder.More() {
				element, err := readJSON(decoder)
				if err != nil {
					return nil, err
				}
				array = append(array, element)
			}
			_, err := decoder.Token()
			return array, err
		}
		object := Object{}
		for decoder.More() {
			name, err := decoder.Token()
			if err != nil {
				return nil, err
			}
			element, err := readJSON(decoder)
			if err != nil {
				return nil, err
			}
			object = object.with(name.(string), element)
		}
		_, err := decoder.Token()
		return object, err
	case json.Number:
		return numberValue(string(token)), nil
	}
	return token, nil
}

// numberValue: a number without fraction or exponent is an integer (an int, or a uint64
// above int's range); any other, or an integer too large for both, is a decimal.
func numberValue(text string) any {
	if !strings.ContainsAny(text, ".eE") {
		if integer, err := strconv.ParseInt(text, 10, 0); err == nil {
			return int(integer)
		}
		if integer, err := strconv.ParseUint(text, 10, 64); err == nil {
			return integer
		}
	}
	decimal, _ := strconv.ParseFloat(text, 64)
	return decimal
}
)GO";

// Without an argument the card is built from sampleData. A second positional argument prints the
// usage and exits with status 2. @BUILD@ takes one of two forms of the buildCard call.
const char* const kMainWithData = R"GO(
func main() {
	configPath := flag.String("config", "", "the editor's configuration `FILE`")
	flag.Usage = func() {
		fmt.Fprintln(flag.CommandLine.Output(), "usage: send_card [--config FILE] [DATA.json]")
		flag.PrintDefaults()
	}
	flag.Parse()
	if flag.NArg() > 1 {
		flag.Usage()
		os.Exit(2)
	}
	settings, err := readSettings(*configPath)
	if err != nil {
		fail(err)
	}
	data := sampleData
	if flag.NArg() == 1 {
		if data, err = readData(flag.Arg(0)); err != nil {
			fail(err)
		}
	}
@BUILD@	send(card, settings)
}
)GO";

// Used only when the card repeats elements; in that case buildCard returns an error as well as the
// card, and a failure sends nothing.
const char* const kBuildFails = R"GO(	card, err := buildCard(data)
	if err != nil {
		fail(fmt.Errorf("error: %v; nothing is sent", err))
	}
)GO";

// For a card without data the card is a fixed variable, so no positional argument is accepted at
// all.
const char* const kMain = R"GO(
func main() {
	configPath := flag.String("config", "", "the editor's configuration `FILE`")
	flag.Parse()
	if flag.NArg() > 0 {
		flag.Usage()
		os.Exit(2)
	}
	settings, err := readSettings(*configPath)
	if err != nil {
		fail(err)
	}
	send(card, settings)
}
)GO";

// The standard packages the program may use, by the name it uses them with.
const std::pair<const char*, const char*> kPackages[] = {
    {"bytes", "bytes"},
    {"rand", "crypto/rand"},
    {"md5", "crypto/md5"},
    {"hex", "encoding/hex"},
    {"json", "encoding/json"},
    {"flag", "flag"},
    {"fmt", "fmt"},
    {"io", "io"},
    {"math", "math"},
    {"big", "math/big"},
    {"http", "net/http"},
    {"os", "os"},
    {"sort", "sort"},
    {"strconv", "strconv"},
    {"strings", "strings"},
    {"time", "time"},
};

// Go's keywords and predeclared identifiers, plus data, root and err; all of these start out
// taken, so Names never hands one of them to a variable of buildCard.
const std::set<std::string, std::less<>> kGoWords = {
    "break",       "case",    "chan",   "const",   "continue", "default", "defer",   "else",
    "fallthrough", "for",     "func",   "go",      "goto",     "if",      "import",  "interface",
    "map",         "package", "range",  "return",  "select",   "struct",  "switch",  "type",
    "var",         "any",     "append", "bool",    "byte",     "cap",     "close",   "complex",
    "copy",        "delete",  "error",  "false",   "float32",  "float64", "imag",    "int",
    "int8",        "int16",   "int32",  "int64",   "iota",     "len",     "make",    "new",
    "nil",         "panic",   "print",  "println", "real",     "recover", "rune",    "string",
    "true",        "uint",    "uint8",  "uint16",  "uint32",   "uint64",  "uintptr", "comparable",
    "data",        "root",    "err",
};

// ASCII only, which matches the identifiers that appear in the program text written here.
bool identifierStart(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool identifierPart(char c) {
    return identifierStart(c) || (c >= '0' && c <= '9');
}

} // namespace

// Identifiers inside comments and string, rune or raw literals are skipped, so they are neither
// counted as names nor as package uses. previous holds the last non-blank character outside
// literals; it becomes 'a' after a word.
GoIdentifiers scanGo(std::string_view text) {
    GoIdentifiers out;
    char previous = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        // A line comment with no newline after it sets i to npos, which ends the scan.
        if (text.compare(i, 2, "//") == 0) {
            i = text.find('\n', i);
        } else if (text.compare(i, 2, "/*") == 0) {
            i = text.find("*/", i + 2);
            i = i == std::string_view::npos ? i : i + 2;
        } else if (c == '"' || c == '\'') {
            for (++i; i < text.size() && text[i] != c; ++i) {
                i += text[i] == '\\' ? 1 : 0;
            }
            ++i;
            previous = c;
        } else if (c == '`') {
            i = text.find('`', i + 1);
            i = i == std::string_view::npos ? i : i + 1;
            previous = c;
        } else if (identifierStart(c) || (c >= '0' && c <= '9')) {
            std::size_t end = i;
            while (end < text.size() && identifierPart(text[end])) {
                ++end;
            }
            if (identifierStart(c)) {
                std::string name(text.substr(i, end - i));
                // A qualifier is a word followed by '.' that does not itself follow a '.':
                // "strings.Builder" records strings, while "a.b.c" records only a.
                if (previous != '.' && end < text.size() && text[end] == '.') {
                    out.qualifiers.insert(name);
                }
                out.all.insert(std::move(name));
            }
            previous = 'a';
            i = end;
        } else {
            if (c != ' ' && c != '\t' && c != '\n') {
                previous = c;
            }
            ++i;
        }
    }
    return out;
}

// A wanted name that is empty, starts with a digit or holds any other character becomes "items"; a
// leading capital is lowered, so the name stays unexported. For example, "Votes" gives "votes",
// and then "votes2", "votes3" once those are taken.
std::string Names::take(const std::string& wanted) {
    std::string base = wanted;
    if (base.empty() || !identifierStart(base[0]) ||
        base.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_") !=
            std::string::npos) {
        base = "items";
    }
    if (base[0] >= 'A' && base[0] <= 'Z') {
        base[0] = static_cast<char>(base[0] - 'A' + 'a');
    }
    std::string name = base;
    for (int n = 2; m_taken.count(name) > 0; ++n) {
        name = base + std::to_string(n);
    }
    m_taken.insert(name);
    return name;
}

std::string goString(std::string_view text) {
    std::string out = stringLiteral(text);
    const std::string bom = "\xEF\xBB\xBF";
    for (std::size_t at = out.find(bom); at != std::string::npos; at = out.find(bom, at)) {
        out.replace(at, bom.size(), "\\ufeff");
    }
    return out;
}

// indent is the nesting depth at which the value sits; nested members and elements are built one
// level deeper, so their broken lines indent further than their parent's.
std::string literal(const Json& json, std::size_t indent) {
    switch (json.type()) {
    case Json::value_t::null:
        return "nil";
    case Json::value_t::string:
        return goString(json.get_ref<const std::string&>());
    case Json::value_t::number_unsigned:
        // Above int's range an integer is a uint64, as the program reads it from JSON.
        return json.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)
                   ? "uint64(" + dumpCompact(json) + ")"
                   : dumpCompact(json);
    case Json::value_t::number_float:
        // Go constants have no negative zero.
        return json.get<double>() == 0 && std::signbit(json.get<double>()) ? "math.Copysign(0, -1)"
                                                                           : dumpCompact(json);
    // Object is a slice of Member, so each member becomes a "{name, value}" element, kept in the
    // card's order.
    case Json::value_t::object: {
        std::vector<std::string> items;
        for (auto it = json.begin(); it != json.end(); ++it) {
            items.push_back("{" + goString(it.key()) + ", " + literal(it.value(), indent + 1) +
                            "}");
        }
        return layoutList("Object{", items, "}", indent, kLayout);
    }
    case Json::value_t::array: {
        std::vector<std::string> items;
        for (const auto& element : json) {
            items.push_back(literal(element, indent + 1));
        }
        return layoutList("[]any{", items, "}", indent, kLayout);
    }
    default:
        return dumpCompact(json);
    }
}

} // namespace gocode

namespace {

// Walks the element values of arrays and objects depth first and stops at the first value that
// passes test.
bool has(const Json& json, bool (*test)(const Json&)) {
    if (test(json)) {
        return true;
    }
    if (json.is_structured()) {
        for (const auto& element : json) {
            if (has(element, test)) {
                return true;
            }
        }
    }
    return false;
}

} // namespace

// Puts the program together in this order: the card or buildCard, then sending, then main. It then
// puts before them the constants and every helper piece those name, directly or through other
// pieces. It adds the imports that the result uses, then the header.
std::string writeGo(const CodeRequest& request, const CardTemplate& card) {
    using namespace gocode;
    // With data, the filled values come from a data set at run time and may be of any number type.
    // Without data, only the fixed card's own numbers count.
    const bool decimals =
        card.hasData || has(request.card, [](const Json& j) { return j.is_number_float(); });
    const bool unsignedNumbers =
        card.hasData || has(request.card, [](const Json& j) {
            return j.is_number_unsigned() &&
                   j.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX);
        });
    // The two cases are spliced in before the pieces are scanned, so the decision above also
    // governs which pieces get pulled in.
    std::string jsonText = kJsonText;
    replaceAll(jsonText, "@UNSIGNED@", unsignedNumbers ? kUnsignedCase : "");
    replaceAll(jsonText, "@DECIMAL@", decimals ? kDecimalCase : "");

    // Each piece lists the names it declares. A piece enters the program only if one of those
    // names is used by the program or by a piece already in.
    const std::vector<Piece> pieces = {
        {{"maxCopies"}, kMaxCopies},
        {{"Object", "Member"}, kObject},
        {{"with"}, kWith},
        {{"jsonText", "writeJSON"}, jsonText},
        {{"numberText"}, kNumberText},
        {{"readData", "readJSON", "numberValue"}, kReadData},
        {{"Scope", "newScope"}, kScope},
        {{"evaluate", "warn"}, kEvaluate},
        {{"placeholder"}, kPlaceholder},
        {{"each"}, kEach},
        {{"placeholderText"}, kPlaceholderText},
        {{"truthy"}, kTruthy},
        {{"allOf"}, kAllOf},
        {{"anyOf"}, kAnyOf},
        {{"compareNumbers", "numeric"}, kCompareNumbers},
        {{"same"}, kSame},
        {{"order"}, kOrder},
    };

    // The variables of buildCard hide nothing the program names anywhere.
    std::set<std::string> taken(kGoWords.begin(), kGoWords.end());
    // Both forms of main are scanned whatever the card is, so the taken set covers names from
    // either one.
    for (const auto& text : {std::string(kConstants), std::string(kSend), std::string(kMain),
                             std::string(kMainWithData)}) {
        const GoIdentifiers names = scanGo(text);
        taken.insert(names.all.begin(), names.all.end());
    }
    for (const auto& piece : pieces) {
        const GoIdentifiers names = scanGo(piece.text);
        taken.insert(names.all.begin(), names.all.end());
    }
    for (const auto& package : kPackages) {
        taken.insert(package.first);
    }
    // Every name that buildCardCode gets from Names avoids all of these, and the package names
    // besides.
    Names names(std::move(taken));

    // A card without data is written as one literal variable named card, which main sends as it
    // is.
    std::string program = card.hasData ? buildCardCode(request, card, names)
                                       : "\nvar card = " + literal(card.card.fixed, 0) + "\n";
    program += sendCode(request);
    if (card.hasData) {
        std::string main = kMainWithData;
        replaceAll(main, "@BUILD@",
                   card.hasRepetition ? kBuildFails : "\tcard := buildCard(data)\n");
        program += main;
    } else {
        program += kMain;
    }

    // The pieces the program names, and the ones those name in turn.
    std::vector<bool> included(pieces.size(), false);
    // Repeats the passes until one of them adds nothing, so a piece that is named only by a piece
    // after it in the list still gets in, e.g. readData naming Object and with.
    std::set<std::string> named = scanGo(program).all;
    for (bool grew = true; grew;) {
        grew = false;
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            if (included[i]) {
                continue;
            }
            for (const auto& name : pieces[i].declares) {
                if (named.count(name) > 0) {
                    included[i] = grew = true;
                    const GoIdentifiers more = scanGo(pieces[i].text);
                    named.insert(more.all.begin(), more.all.end());
                    break;
                }
            }
        }
    }
    // Pieces keep their order in the list above, whatever order they were pulled in.
    std::string declarations = kConstants;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (included[i]) {
            declarations += pieces[i].text;
        }
    }
    program = declarations + program;

    // Imports are read from the finished program, which takes in only packages actually used as
    // qualifiers; Go refuses to compile a file with an unused import.
    const GoIdentifiers used = scanGo(program);
    std::vector<std::string> imports;
    for (const auto& [name, path] : kPackages) {
        if (used.qualifiers.count(name) > 0) {
            imports.push_back(path);
        }
    }
    // Sorted by import path, e.g. "crypto/md5" before "encoding/hex", whatever order kPackages
    // has.
    std::sort(imports.begin(), imports.end());
    std::string out = kHeader;
    out += "\nimport (\n";
    for (const auto& path : imports) {
        out += "\t\"" + path + "\"\n";
    }
    out += ")\n";
    out += program;

    // The header uses Go line comments, so the data sentence is written with the "// " prefix.
    replaceAll(out, "@CARD@", cardPhrase(request));
    writeDataUsage(out, request, card.hasData, "// ");
    return out;
}

} // namespace botcode
