// The shell program's signing and sending: the transaction, nonce and signature, the
// request through curl, the platform's answer read by awk.

#include "codegen/shell_parts.h"

namespace botcode::shellcode {

// The card from the fill step is wrapped as {"type":"task","content":...} and escaped into the
// body; that one body is signed, with names in the order AppKey, Authorization, Nonce,
// RequestBody, Timestamp, then the secret, and written to body.json for --data-binary, so the
// signed bytes are the sent bytes. In random_text, "a3" gives 16*11 + 4 - 17 = 163, and 163 % 62 =
// 39 picks the 40th character; 248 is 4 × 62. Only "ok": true prints the result; "ok" false, or a
// 2xx object lacking it, prints code and desc and exits 1.
const char* const kSend = R"SH(
# random_text LENGTH: characters drawn uniformly from TRANSACTION_ALPHABET (random bytes
# from 248 up are left out, so that each of the 62 characters is as likely).
random_text() {
	text=
	while [ ${#text} -lt "$1" ]; do
		text=$text$(openssl rand -hex 32 | awk -v alphabet="$TRANSACTION_ALPHABET" '{
			for (i = 1; i < length($0); i += 2) {
				b = index("0123456789abcdef", substr($0, i, 1)) * 16 + index("0123456789abcdef", substr($0, i + 1, 1)) - 17
				if (b < 248)
					printf "%s", substr(alphabet, b % 62 + 1, 1)
			}
		}')
	done
	printf '%s' "$text" | cut -c "1-$1"
}

# A random (version 4) UUID in its 36-character text form.
new_uuid() {
	openssl rand -hex 16 | awk '{
		variant = substr("89ab", (index("0123456789abcdef", substr($0, 17, 1)) - 1) % 4 + 1, 1)
		printf "%s-%s-4%s-%s%s-%s", substr($0, 1, 8), substr($0, 9, 4), substr($0, 14, 3), variant, substr($0, 18, 3), substr($0, 21, 12)
	}'
}

# sign TEXT: the request signature of the signed values, sorted by name and written as
# "name=value" joined with "&", then "&" and the secret: the whole text percent-encoded as
# a URI component (UTF-8, upper-case hex, only A-Z a-z 0-9 - _ . ~ bare), its MD5 digest
# in lower-case hex.
sign() {
	printf '%s' "$1" | awk '
		BEGIN {
			for (i = 0; i < 256; i++)
				byte[sprintf("%c", i)] = i
		}
		{
			if (NR > 1)
				printf "%%0A"
			for (i = 1; i <= length($0); i++) {
				c = substr($0, i, 1)
				if (c ~ /[A-Za-z0-9_.~-]/)
					printf "%s", c
				else
					printf "%%%02X", byte[c]
			}
		}' | openssl md5 | awk '{ print $NF }'
}

# curl_reason STATUS: why curl could not send, from its exit status and its message.
curl_reason() {
	case $1 in
	6) printf 'no such host' ;;
	28) printf 'no answer within %s s' "$TIMEOUT_SECONDS" ;;
	*) sed -n '$s/^curl: ([0-9]*) //p' "$work/curl.txt" ;;
	esac
}

# json_body: standard input as the body of a JSON string.
json_body() {
	sed 's/\\/\\\\/g; s/"/\\"/g'
}

transaction=$(random_text "$TRANSACTION_LENGTH")
nonce=$(new_uuid)
timestamp=$(date +%s%3N)
case $timestamp in
*[!0-9]*) timestamp=$(date +%s)000 ;; # a date without %N: whole seconds
esac
text=$(printf '{"type":"task","content":%s}' "$(cat "$work/card.json")" | json_body)
channel_text=$(printf '%s' "$channel" | json_body)
body="{\"chat_id\":\"$channel_text\",\"type\":\"task\",\"text\":\"$text\",\"parse_mode\":\"Hivora\",\"transaction\":\"$transaction\"}"
signature=$(sign "AppKey=$app_key&Authorization=&Nonce=$nonce&RequestBody=$body&Timestamp=$timestamp&$secret")
printf '%s' "$body" >"$work/body.json"
address=$endpoint$SEND_PATH
# "Authorization;" sends the header with an empty value.
curl -sS --max-time "$TIMEOUT_SECONDS" -X POST \
	-H "Nonce: $nonce" -H "Timestamp: $timestamp" -H "Authorization;" -H "AppKey: $app_key" \
	-H "signature: $signature" -H "Content-Type: $CONTENT_TYPE" \
	--data-binary "@$work/body.json" -D "$work/headers.txt" -o "$work/answer.json" "$address" 2>"$work/curl.txt" || {
	failed=$?
	fail "cannot send the card to $address: $(curl_reason "$failed")"
}
# The status of the last answer ("404 Not Found"): one may come before it ("100 Continue").
status=$(awk '/^HTTP\// { line = $0 } END { sub(/\r$/, "", line); sub(/^HTTP\/[^ ]* /, "", line); printf "%s", line }' "$work/headers.txt")
HV_ADDRESS=$address HV_STATUS=$status awk -f "$work/json.awk" -f /dev/stdin "$work/answer.json" <<'AWK'
BEGIN {
	http_error = ENVIRON["HV_STATUS"] !~ /^2/
	failure = "cannot send the card to " ENVIRON["HV_ADDRESS"] ": " \
		(http_error ? "the server answered HTTP " ENVIRON["HV_STATUS"] : "the answer is not a JSON object")
	answer = json_file(ARGV[1])
	ok = member_of(answer, "ok")
	# A refusal may come with an HTTP error; any other answer is the error itself.
	if (type[ok] != "f" && (http_error || type[answer] != "o"))
		stop(failure)
	if (type[ok] != "t") {
		code = member_of(answer, "code")
		desc = member_of(answer, "desc")
		print "refused: " (type[code] == "s" ? text[code] : json_text(code)) " " text[desc] | "cat 1>&2"
		exit 1
	}
	print "result: " json_text(member_of(answer, "result"))
}
AWK
)SH";

} // namespace botcode::shellcode
