// The program for Go 1.19 or later, standard library only, in one file that `go run` or
// `go build` takes as it is.

#include <algorithm>
#include <cmath>
#include <set>

#include "codegen/code_writer.h"
#include "codegen/language_writers.h"

namespace botcode {

namespace {

using cardfill::Expression;

const Layout kLayout{"\t", 100};

// The parts of the program after its import list, each written only when the rest of the
// program names one of the identifiers it declares.
struct Piece {
    std::vector<std::string> declares;
    std::string text;
};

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

const char* const kMaxCopies = R"GO(
// maxCopies is the most copies a repetition makes of its element.
const maxCopies = 10000
)GO";

const char* const kObject = R"GO(
// Object is a JSON object whose members keep their order, which a Go map would not.
type Object []Member

// Member is one member of an Object.
type Member struct {
	Name  string
	Value any
}
)GO";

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

const char* const kUnsignedCase = R"GO(
	case uint64:
		b.WriteString(strconv.FormatUint(value, 10)))GO";

const char* const kDecimalCase = R"GO(
	case float64:
		b.WriteString(numberText(value)))GO";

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

const char* const kScope = R"GO(
// missingValue is what need panics with when the data does not have a value a placeholder
// names; evaluate recovers it.
type missingValue struct{ path string }

// Scope is where placeholders look names up: the element a repetition is copying, the
// repetitions around it, and at the bottom the whole data set.
type Scope struct {
	data     any
	index    int
	hasIndex bool
	parent   *Scope
	root     any
}

func newScope(data Object) *Scope {
	return &Scope{data: data, root: data}
}

// need gives the value at path ("$root", "$data", "$index" or a name, then member names
// and indexes); it panics with missingValue when the data does not have it.
func (s *Scope) need(path ...any) any {
	value, found := s.follow(path)
	if !found {
		panic(missingValue{pathText(path)})
	}
	return value
}

// get gives the value at path, or nil when the data does not have it.
func (s *Scope) get(path ...any) any {
	value, _ := s.follow(path)
	return value
}

func (s *Scope) follow(path []any) (any, bool) {
	var value any
	found := true
	switch first := path[0].(string); first {
	case "$root":
		value = s.root
	case "$data":
		value = s.data
	case "$index":
		value, found = s.index, s.hasIndex
	default:
		value, found = s.lookUp(first)
	}
	for _, step := range path[1:] {
		if !found {
			break
		}
		switch step := step.(type) {
		case int:
			array, ok := value.([]any)
			found = ok && step < len(array)
			if found {
				value = array[step]
			}
		case string:
			value, found = memberOf(value, step)
		}
	}
	if !found {
		return nil, false
	}
	return value, true
}

func (s *Scope) lookUp(name string) (any, bool) {
	for scope := s; scope != nil; scope = scope.parent {
		if value, found := memberOf(scope.data, name); found {
			return value, true
		}
	}
	return nil, false
}

func memberOf(value any, name string) (any, bool) {
	if object, ok := value.(Object); ok {
		for _, member := range object {
			if member.Name == name {
				return member.Value, true
			}
		}
	}
	return nil, false
}

func pathText(path []any) string {
	text := path[0].(string)
	for _, step := range path[1:] {
		if index, ok := step.(int); ok {
			text += "[" + strconv.Itoa(index) + "]"
		} else {
			text += "." + step.(string)
		}
	}
	return text
}
)GO";

const char* const kEvaluate = R"GO(
func warn(message string) {
	fmt.Fprintln(os.Stderr, "warning: "+message)
}

// evaluate runs a placeholder's expression; it gives the path of the first value the data
// lacks instead when there is one.
func evaluate(expression func() any) (result any, missing string) {
	defer func() {
		if recovered := recover(); recovered != nil {
			lack, ok := recovered.(missingValue)
			if !ok {
				panic(recovered)
			}
			result, missing = nil, lack.path
		}
	}()
	return expression(), ""
}
)GO";

const char* const kPlaceholder = R"GO(
// placeholder is a string that is exactly one placeholder: the value with its JSON type,
// or the placeholder as written when the data lacks a value it names.
func placeholder(written string, expression func() any) any {
	result, missing := evaluate(expression)
	if missing != "" {
		warn("no value for \"" + missing + "\" in the data; " + written + " is left as written")
		return written
	}
	return result
}
)GO";

const char* const kEach = R"GO(
// each gives the scopes of a repeated element: one per element of an array, one for an
// object, none (with a warning) when the data has nothing there.
func (s *Scope) each(written string, expression func() any) ([]*Scope, error) {
	over, missing := evaluate(expression)
	if missing != "" {
		warn("no value for \"" + missing + "\" in the data; the element is dropped")
		return nil, nil
	}
	switch over := over.(type) {
	case nil:
		warn(written + " is null; the element is dropped")
		return nil, nil
	case Object:
		return []*Scope{{data: over, hasIndex: true, parent: s, root: s.root}}, nil
	case []any:
		if len(over) > maxCopies {
			return nil, fmt.Errorf("%s has %d elements; a repetition makes at most %d copies", written, len(over), maxCopies)
		}
		copies := make([]*Scope, len(over))
		for i, element := range over {
			copies[i] = &Scope{data: element, index: i, hasIndex: true, parent: s, root: s.root}
		}
		return copies, nil
	}
	return nil, fmt.Errorf("expected an array or an object for %s, got %s", written, jsonText(over))
}
)GO";

const char* const kPlaceholderText = R"GO(
// placeholderText is a placeholder inside a longer string: texts as they are, null as
// nothing, the rest as compact JSON.
func placeholderText(written string, expression func() any) string {
	switch result := placeholder(written, expression).(type) {
	case string:
		return result
	case nil:
		return ""
	default:
		return jsonText(result)
	}
}
)GO";

const char* const kTruthy = R"GO(
// truthy: false, null, 0, "", [] and {} are false; everything else is true.
func truthy(value any) bool {
	switch value := value.(type) {
	case nil:
		return false
	case bool:
		return value
	case int:
		return value != 0
	case uint64:
		return value != 0
	case float64:
		return value != 0
	case string:
		return value != ""
	case []any:
		return len(value) > 0
	case Object:
		return len(value) > 0
	}
	return true
}
)GO";

const char* const kAllOf = R"GO(
// allOf is "&&" over operands that are all evaluated already, as the card's fill does.
func allOf(operands ...any) bool {
	for _, operand := range operands {
		if !truthy(operand) {
			return false
		}
	}
	return true
}
)GO";

const char* const kAnyOf = R"GO(
// anyOf is "||" over operands that are all evaluated already, as the card's fill does.
func anyOf(operands ...any) bool {
	for _, operand := range operands {
		if truthy(operand) {
			return true
		}
	}
	return false
}
)GO";

const char* const kCompareNumbers = R"GO(
// compareNumbers gives -1, 0 or 1 for two JSON numbers (integers exactly, else as
// float64), and whether both are numbers.
func compareNumbers(a, b any) (int, bool) {
	if x, ok := a.(int); ok {
		if y, ok := b.(int); ok {
			return compare(x < y, x > y), true
		}
	}
	x, xNumber := numeric(a)
	y, yNumber := numeric(b)
	return compare(x < y, x > y), xNumber && yNumber
}

func compare(less, greater bool) int {
	if less {
		return -1
	}
	if greater {
		return 1
	}
	return 0
}

func numeric(value any) (float64, bool) {
	switch value := value.(type) {
	case int:
		return float64(value), true
	case uint64:
		return float64(value), true
	case float64:
		return value, true
	}
	return 0, false
}
)GO";

const char* const kSame = R"GO(
// same is JSON equality: numbers by value (3 == 3.0), arrays element by element, objects
// member by member in their order.
func same(a, b any) bool {
	if c, numbers := compareNumbers(a, b); numbers {
		return c == 0
	}
	switch a := a.(type) {
	case []any:
		b, ok := b.([]any)
		if !ok || len(a) != len(b) {
			return false
		}
		for i := range a {
			if !same(a[i], b[i]) {
				return false
			}
		}
		return true
	case Object:
		b, ok := b.(Object)
		if !ok || len(a) != len(b) {
			return false
		}
		for i := range a {
			if a[i].Name != b[i].Name || !same(a[i].Value, b[i].Value) {
				return false
			}
		}
		return true
	}
	return a == b
}
)GO";

const char* const kOrder = R"GO(
// order orders two numbers or two texts (texts by code point); any other pair is not
// ordered.
func order(a any, operator string, b any) bool {
	c, numbers := compareNumbers(a, b)
	if !numbers {
		x, xText := a.(string)
		y, yText := b.(string)
		if !xText || !yText {
			return false
		}
		c = strings.Compare(x, y)
	}
	switch operator {
	case "<":
		return c < 0
	case "<=":
		return c <= 0
	case ">":
		return c > 0
	}
	return c >= 0
}
)GO";

const char* const kSend = R"GO(
// refusal is the platform's answer when it does not take the message.
type refusal struct {
	code    any
	message string
}

func (r refusal) Error() string {
	return fmt.Sprintf("refused: %v %s", r.code, r.message)
}

// innermost gives the system's own words for a failure ("no such file or directory",
// "connection refused"), without the operation and the names wrapped around them.
func innermost(err error) error {
	if slow, ok := err.(interface{ Timeout() bool }); ok && slow.Timeout() {
		return fmt.Errorf("no answer within %d s", int(timeout.Seconds()))
	}
	for {
		wrapper, ok := err.(interface{ Unwrap() error })
		if !ok || wrapper.Unwrap() == nil {
			return err
		}
		err = wrapper.Unwrap()
	}
}

// sign gives the request signature: the signed values sorted by name and written as
// "name=value" joined with "&"; then "&" and the secret; the whole text percent-encoded
// as a URI component (UTF-8, upper-case hex, only A-Z a-z 0-9 - _ . ~ bare); the MD5
// digest of that, in lower-case hex.
func sign(values map[string]string, secret string) string {
	names := make([]string, 0, len(values))
	for name := range values {
		names = append(names, name)
	}
	sort.Strings(names)
	pairs := make([]string, len(names))
	for i, name := range names {
		pairs[i] = name + "=" + values[name]
	}
	text := strings.Join(pairs, "&") + "&" + secret
	var encoded strings.Builder
	for i := 0; i < len(text); i++ {
		c := text[i]
		if 'A' <= c && c <= 'Z' || 'a' <= c && c <= 'z' || '0' <= c && c <= '9' || strings.IndexByte("-_.~", c) >= 0 {
			encoded.WriteByte(c)
		} else {
			fmt.Fprintf(&encoded, "%%%02X", c)
		}
	}
	digest := md5.Sum([]byte(encoded.String()))
	return hex.EncodeToString(digest[:])
}

// randomText gives length characters drawn uniformly from transactionAlphabet.
func randomText(length int) (string, error) {
	letters := big.NewInt(int64(len(transactionAlphabet)))
	text := make([]byte, length)
	for i := range text {
		n, err := rand.Int(rand.Reader, letters)
		if err != nil {
			return "", err
		}
		text[i] = transactionAlphabet[n.Int64()]
	}
	return string(text), nil
}

// newUUID gives a random (version 4) UUID in its 36-character text form.
func newUUID() (string, error) {
	var b [16]byte
	if _, err := rand.Read(b[:]); err != nil {
		return "", err
	}
	b[6] = b[6]&0x0f | 0x40
	b[8] = b[8]&0x3f | 0x80
	h := hex.EncodeToString(b[:])
	return h[:8] + "-" + h[8:12] + "-" + h[12:16] + "-" + h[16:20] + "-" + h[20:], nil
}

// sendCard posts the card as a task message; the platform's result, or a refusal.
func sendCard(card any, settings map[string]string) (json.RawMessage, error) {
	transaction, err := randomText(transactionLength)
	if err != nil {
		return nil, fmt.Errorf("cannot send the card: %v", err)
	}
	nonce, err := newUUID()
	if err != nil {
		return nil, fmt.Errorf("cannot send the card: %v", err)
	}
	body := jsonText(Object{
		{"chat_id", settings["channelId"]},
		{"type", "task"},
		{"text", jsonText(Object{{"type", "task"}, {"content", card}})},
		{"parse_mode", "Hivora"},
		{"transaction", transaction},
	})
	headers := map[string]string{
		"Nonce":         nonce,
		"Timestamp":     strconv.FormatInt(time.Now().UnixMilli(), 10),
		"Authorization": "",
		"AppKey":        settings["appKey"],
	}
	signed := map[string]string{"RequestBody": body}
	for name, value := range headers {
		signed[name] = value
	}
	headers["signature"] = sign(signed, settings["signingSecret"])
	address := settings["botEndpoint"] + sendPath
	request, err := http.NewRequest(http.MethodPost, address, strings.NewReader(body))
	if err != nil {
		return nil, cannotSend(address, err)
	}
	// Set as they are: Header.Set would write "AppKey" as "Appkey".
	for name, value := range headers {
		request.Header[name] = []string{value}
	}
	request.Header.Set("Content-Type", contentType)
	client := http.Client{Timeout: timeout}
	response, err := client.Do(request)
	if err != nil {
		return nil, cannotSend(address, err)
	}
	defer response.Body.Close()
	text, err := io.ReadAll(response.Body)
	if err != nil {
		return nil, cannotSend(address, err)
	}
	var answer struct {
		OK     *bool           `json:"ok"`
		Code   any             `json:"code"`
		Desc   string          `json:"desc"`
		Result json.RawMessage `json:"result"`
	}
	decoder := json.NewDecoder(bytes.NewReader(text))
	decoder.UseNumber()
	notJSON := decoder.Decode(&answer)
	// A refusal may come with an HTTP error; any other answer is the error itself.
	if notJSON == nil && answer.OK != nil && !*answer.OK {
		return nil, refusal{answer.Code, answer.Desc}
	}
	if response.StatusCode/100 != 2 {
		return nil, fmt.Errorf("cannot send the card to %s: the server answered HTTP %s", address, response.Status)
	}
	if notJSON != nil {
		return nil, fmt.Errorf("cannot send the card to %s: the answer is not a JSON object", address)
	}
	if answer.OK == nil {
		return nil, refusal{answer.Code, answer.Desc}
	}
	return answer.Result, nil
}

// cannotSend says that the message did not reach the platform at address, and why.
func cannotSend(address string, err error) error {
	return fmt.Errorf("cannot send the card to %s: %v", address, innermost(err))
}

// readSettings gives the settings by their member names in the configuration file.
func readSettings(configPath string) (map[string]string, error) {
	config := map[string]any{}
	if configPath != "" {
		text, err := os.ReadFile(configPath)
		if err != nil {
			return nil, fmt.Errorf("cannot read the configuration file %s: %v", configPath, innermost(err))
		}
		if err := json.Unmarshal(text, &config); err != nil {
			if _, syntax := err.(*json.SyntaxError); syntax {
				return nil, fmt.Errorf("the configuration file %s is not JSON: %v", configPath, err)
			}
			return nil, fmt.Errorf("%s: the configuration must be a JSON object", configPath)
		}
	}
	settings := map[string]string{}
	for _, source := range settingSources {
		value := os.Getenv(source.variable)
		if value == "" {
			value, _ = config[source.member].(string)
		}@BUILT_IN@
		if value == "" {
			return nil, fmt.Errorf("no %s: set %s or give --config FILE with %q", source.member, source.variable, source.member)
		}
		settings[source.member] = value
	}
	// A bare host name is an https address; the path is added to it.
	endpoint := settings["botEndpoint"]
	if !strings.Contains(endpoint, "://") {
		endpoint = "https://" + endpoint
	}
	settings["botEndpoint"] = strings.TrimRight(endpoint, "/")
	return settings, nil
}

func send(card any, settings map[string]string) {
	result, err := sendCard(card, settings)
	if err != nil {
		fail(err)
	}
	var text bytes.Buffer
	if err := json.Compact(&text, result); err != nil {
		text.WriteString("null")
	}
	fmt.Println("result:", text.String())
}

func fail(err error) {
	fmt.Fprintln(os.Stderr, err)
	os.Exit(1)
}
)GO";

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

const char* const kBuildFails = R"GO(	card, err := buildCard(data)
	if err != nil {
		fail(fmt.Errorf("error: %v; nothing is sent", err))
	}
)GO";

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

bool identifierStart(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool identifierPart(char c) {
    return identifierStart(c) || (c >= '0' && c <= '9');
}

// The identifiers of Go source outside comments and literals; qualifiers are the ones
// right before a "." that do not follow one themselves (package names among them).
struct GoIdentifiers {
    std::set<std::string> all;
    std::set<std::string> qualifiers;
};

GoIdentifiers scanGo(std::string_view text) {
    GoIdentifiers out;
    char previous = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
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

// Names for the variables of buildCard, none of which hides anything the program declares
// or uses.
class Names {
public:
    explicit Names(std::set<std::string> taken) : m_taken(std::move(taken)) {}

    std::string take(const std::string& wanted) {
        std::string base = wanted;
        if (base.empty() || !identifierStart(base[0]) ||
            base.find_first_not_of(
                "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_") !=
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

private:
    std::set<std::string> m_taken;
};

// A string literal Go reads as the text; a byte order mark, which Go refuses inside a
// file, is escaped.
std::string goString(std::string_view text) {
    std::string out = stringLiteral(text);
    const std::string bom = "\xEF\xBB\xBF";
    for (std::size_t at = out.find(bom); at != std::string::npos; at = out.find(bom, at)) {
        out.replace(at, bom.size(), "\\ufeff");
    }
    return out;
}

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

// Statements of buildCard at one level of nesting.
struct Block {
    std::size_t level;
    std::string text;

    void line(const std::string& statement) {
        text += indentation(level, kLayout) + statement + "\n";
    }
};

class BuildWriter {
public:
    explicit BuildWriter(Names& names) : m_names(names) {}

    // The expression of the value; statements it needs first (arrays whose elements repeat
    // or have conditions) go into block. hint names such an array.
    std::string value(const Value& v, const std::string& scope, std::size_t indent, Block& block,
                      const std::string& hint) {
        switch (v.kind) {
        case Value::Kind::fixed:
            return literal(v.fixed, indent);
        case Value::Kind::object: {
            std::vector<std::string> items;
            for (const auto& [name, member] : v.members) {
                items.push_back("{" + goString(name) + ", " +
                                value(member, scope, indent + 1, block, name) + "}");
            }
            return layoutList("Object{", items, "}", indent, kLayout);
        }
        case Value::Kind::array:
            return array(v, scope, indent, block, hint);
        case Value::Kind::whole:
        case Value::Kind::text:
            return placeholderValue(
                v, {"placeholder", "placeholderText"},
                [&scope](const Placeholder& placeholder) {
                    return evaluation(placeholder.expression, scope);
                },
                goString);
        }
        return {};
    }

private:
    static std::string evaluation(const Expression& e, const std::string& scope) {
        return "func() any { return " + expression(e, scope, true) + " }";
    }

    // need: a value the data lacks stops the placeholder (values, "$data"); else it reads
    // as nil (conditions).
    static std::string expression(const Expression& e, const std::string& scope, bool need) {
        switch (e.kind) {
        case Expression::Kind::literal:
            return literal(e.literal, 0);
        case Expression::Kind::path:
            return scopeLookup(e, scope, need, goString);
        case Expression::Kind::truth:
            return (e.negate ? "!truthy(" : "truthy(") + expression(e.operands[0], scope, need) +
                   ")";
        case Expression::Kind::comparison: {
            const std::string a = expression(e.operands[0], scope, need);
            const std::string b = expression(e.operands[1], scope, need);
            if (e.op == "==" || e.op == "!=") {
                return (e.op == "!=" ? "!same(" : "same(") + a + ", " + b + ")";
            }
            return "order(" + a + ", " + goString(e.op) + ", " + b + ")";
        }
        case Expression::Kind::all:
        case Expression::Kind::any: {
            // Function arguments, not "&&"/"||": every operand is evaluated, as the fill
            // engine does.
            std::string out = e.kind == Expression::Kind::all ? "allOf(" : "anyOf(";
            for (std::size_t i = 0; i < e.operands.size(); ++i) {
                out += (i > 0 ? ", " : "") + expression(e.operands[i], scope, need);
            }
            return out + ")";
        }
        }
        return {};
    }

    // A "$when" expression as a Go condition.
    static std::string condition(const Expression& e, const std::string& scope) {
        const std::string code = expression(e, scope, false);
        return e.kind == Expression::Kind::path || e.kind == Expression::Kind::literal
                   ? "truthy(" + code + ")"
                   : code;
    }

    std::string array(const Value& v, const std::string& scope, std::size_t indent, Block& block,
                      const std::string& hint) {
        std::size_t plain = 0;
        while (plain < v.items.size() && !v.items[plain].repeat && !v.items[plain].when) {
            ++plain;
        }
        if (plain == v.items.size()) {
            std::vector<std::string> items;
            for (const auto& item : v.items) {
                items.push_back(value(item.value, scope, indent + 1, block, "items"));
            }
            return layoutList("[]any{", items, "}", indent, kLayout);
        }
        const std::string name = m_names.take(hint);
        std::vector<std::string> first;
        for (std::size_t i = 0; i < plain; ++i) {
            first.push_back(value(v.items[i].value, scope, block.level + 1, block, "items"));
        }
        block.line(name + " := " + layoutList("[]any{", first, "}", block.level, kLayout));
        for (std::size_t i = plain; i < v.items.size(); ++i) {
            const Item& item = v.items[i];
            if (!item.repeat && !item.when) {
                block.line(append(name, item, scope, block));
                continue;
            }
            if (!item.repeat) {
                Block inner{block.level + 1, {}};
                inner.line(append(name, item, scope, inner));
                block.line("if " + condition(item.when->expression, scope) + " {");
                block.text += inner.text;
                block.line("}");
                continue;
            }
            const std::string copy = m_names.take(item.scopeName);
            const std::string copies = m_names.take(item.scopeName + "s");
            block.line(copies + ", err := " + scope + ".each(" + goString(item.repeat->written) +
                       ", " + evaluation(item.repeat->expression, scope) + ")");
            block.line("if err != nil {");
            block.line("\treturn nil, err");
            block.line("}");
            Block inner{block.level + 1, {}};
            if (item.when) {
                Block innermost{block.level + 2, {}};
                innermost.line(append(name, item, copy, innermost));
                inner.line("if " + condition(item.when->expression, copy) + " {");
                inner.text += innermost.text;
                inner.line("}");
            } else {
                inner.line(append(name, item, copy, inner));
            }
            // A copy that names nothing of its element is counted, not named.
            block.line(scanGo(inner.text).all.count(copy) > 0
                           ? "for _, " + copy + " := range " + copies + " {"
                           : "for range " + copies + " {");
            block.text += inner.text;
            block.line("}");
        }
        return name;
    }

    std::string append(const std::string& name, const Item& item, const std::string& scope,
                       Block& block) {
        const std::string element = value(item.value, scope, block.level, block, "items");
        return name + " = append(" + name + ", " + element + ")";
    }

    Names& m_names;
};

} // namespace

std::string writeGo(const CodeRequest& request, const CardTemplate& card) {
    const bool decimals =
        card.hasData || has(request.card, [](const Json& j) { return j.is_number_float(); });
    const bool unsignedNumbers =
        card.hasData || has(request.card, [](const Json& j) {
            return j.is_number_unsigned() &&
                   j.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX);
        });
    std::string jsonText = kJsonText;
    replaceAll(jsonText, "@UNSIGNED@", unsignedNumbers ? kUnsignedCase : "");
    replaceAll(jsonText, "@DECIMAL@", decimals ? kDecimalCase : "");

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
    Names names(std::move(taken));

    std::string program;
    if (card.hasData) {
        program +=
            "\n// sampleData is what main sends without a data file: " + sampleSentence(request) +
            ".\n";
        program += "var sampleData = " + literal(request.sampleData, 0) + "\n";
        Block body{1, {}};
        body.line("root := newScope(data)");
        BuildWriter writer(names);
        const std::string built = writer.value(card.card, "root", 1, body, "card");
        program += "\n// buildCard gives " + cardPhrase(request) + " filled with the data set.\n";
        program += card.hasRepetition ? "func buildCard(data Object) (any, error) {\n"
                                      : "func buildCard(data Object) any {\n";
        program += body.text;
        program += "\treturn " + built + (card.hasRepetition ? ", nil\n}\n" : "\n}\n");
    } else {
        program += "\nvar card = " + literal(card.card.fixed, 0) + "\n";
    }
    std::string send = kSend;
    const auto builtIn = builtInSettings(request);
    replaceAll(send, "@BUILT_IN@",
               builtIn.empty()
                   ? ""
                   : "\n\t\tif value == \"\" {\n\t\t\tvalue = builtIn[source.member]\n\t\t}");
    if (!builtIn.empty()) {
        std::vector<std::string> items;
        for (const auto& [member, value] : builtIn) {
            items.push_back(goString(member) + ": " + goString(value));
        }
        program += "\n" + commentLines(kBuiltInComment, "// ") + "var builtIn = map[string]string{";
        for (std::size_t i = 0; i < items.size(); ++i) {
            program += (i > 0 ? ", " : "") + items[i];
        }
        program += "}\n";
    }
    program += send;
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
    std::string declarations = kConstants;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (included[i]) {
            declarations += pieces[i].text;
        }
    }
    program = declarations + program;

    const GoIdentifiers used = scanGo(program);
    std::vector<std::string> imports;
    for (const auto& [name, path] : kPackages) {
        if (used.qualifiers.count(name) > 0) {
            imports.push_back(path);
        }
    }
    std::sort(imports.begin(), imports.end());
    std::string out = kHeader;
    out += "\nimport (\n";
    for (const auto& path : imports) {
        out += "\t\"" + path + "\"\n";
    }
    out += ")\n";
    out += program;

    replaceAll(out, "@CARD@", cardPhrase(request));
    writeDataUsage(out, request, card.hasData, "// ");
    return out;
}

} // namespace botcode
