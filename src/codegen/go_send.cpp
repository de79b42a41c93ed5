// The Go program's signing and sending: its settings, the signed request, the platform's
// answer.

#include "codegen/go_parts.h"

namespace botcode::gocode {

// sendCard signs the JSON body together with the Nonce, Timestamp, empty Authorization and AppKey
// headers, under the name RequestBody. For example, {b:"2", a:"1"} with secret s becomes
// "a=1&b=2&s", is encoded as "a%3D1%26b%3D2%26s", and is then hashed with MD5. The answer is
// checked in this order: ok false is a refusal even with an HTTP error, then a non-2xx status,
// then non-JSON text, then a missing ok. In readSettings an environment variable comes before the
// configuration member.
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

// Puts the settings written into the program ahead of the signing and sending functions.
std::string sendCode(const CodeRequest& request) {
    std::string program;
    // A local copy, so replaceAll leaves kSend itself unchanged for later calls.
    std::string send = kSend;
    const auto builtIn = builtInSettings(request);
    // With no built-in settings the marker is removed, so the Go code never names builtIn, which
    // would not be declared. Otherwise builtIn becomes a third fallback after the environment and
    // the configuration file. The text starts with a newline and two tabs because the marker
    // follows a closing brace inside the loop.
    replaceAll(send, "@BUILT_IN@",
               builtIn.empty()
                   ? ""
                   : "\n\t\tif value == \"\" {\n\t\t\tvalue = builtIn[source.member]\n\t\t}");
    if (!builtIn.empty()) {
        std::vector<std::string> items;
        // Each member and value is written as a Go string literal, in builtIn's iteration order.
        for (const auto& [member, value] : builtIn) {
            items.push_back(goString(member) + ": " + goString(value));
        }
        // commentLines puts "// " before each line of kBuiltInComment, so the map's comment reads
        // as Go comments above its declaration.
        program += "\n" + commentLines(kBuiltInComment, "// ") + "var builtIn = map[string]string{";
        for (std::size_t i = 0; i < items.size(); ++i) {
            program += (i > 0 ? ", " : "") + items[i];
        }
        program += "}\n";
    }
    // The builtIn declaration, when present, comes before the functions that read it.
    return program + send;
}

} // namespace botcode::gocode
