#!/usr/bin/env python3
"""A vote bot for the local platform server (hv-devserver), standard library only:
posts a vote card, then takes the presses the server relays to http://127.0.0.1:PORT/
(its "botCallbackUrl"), checks that each is signed with the application key and secret,
counts the votes and posts the results after each one.
    python3 examples/bot/vote_bot.py --config .dev/config.json --port 8790
"""

import argparse
import hashlib
import json
import os
import secrets
import signal
import sys
import threading
import time
import urllib.parse
import urllib.request
import uuid
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

OPTIONS = {"A": "周六上午", "B": "周日下午", "C": "都可以"}
FORM_ID = "weekend_vote"
METHOD = "vote"
MAX_BODY_BYTES = 1024 * 1024
MAX_SKEW_MS = 5 * 60 * 1000  # what the platform accepts
TRANSACTION_ALPHABET = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
OPENER = urllib.request.build_opener(urllib.request.ProxyHandler({}))  # the server is local: no proxy


def compact(value):
    return json.dumps(value, ensure_ascii=False, separators=(",", ":"))


def read_settings(path):
    """The editor's configuration file; the key and secret from the environment win."""
    try:
        with open(path, encoding="utf-8") as file:
            config = json.load(file)
    except OSError as error:
        sys.exit(f"vote_bot: cannot read the configuration file {path}: {error.strerror or error}")
    except ValueError as error:
        sys.exit(f"vote_bot: the configuration file {path} is not JSON: {error}")
    if not isinstance(config, dict):
        sys.exit(f"vote_bot: {path}: the configuration must be a JSON object")
    settings = {"endpoint": config.get("botEndpoint"), "channel": config.get("channelId"),
                "app_key": os.environ.get("HV_CARD_EDITOR_APP_KEY") or config.get("appKey"),
                "secret": os.environ.get("HV_CARD_EDITOR_SIGNING_SECRET") or config.get("signingSecret")}
    if not all(settings.values()):
        sys.exit(f"vote_bot: {path} needs botEndpoint, channelId, appKey and signingSecret")
    endpoint = settings["endpoint"]  # a bare host is an https address, as in the editor
    settings["endpoint"] = (endpoint if "://" in endpoint else "https://" + endpoint).rstrip("/")
    return settings


def sign(values, secret):
    """The values sorted by name as "name=value" joined with "&", then "&" and the secret;
    that text percent-encoded (UTF-8, only A-Z a-z 0-9 - _ . ~ bare); its MD5 in hex."""
    text = "&".join(f"{name}={values[name]}" for name in sorted(values)) + "&" + secret
    return hashlib.md5(urllib.parse.quote(text, safe="-_.~").encode("ascii")).hexdigest()


def send_card(settings, card):
    """Posts the card to the channel, signed as the editor signs; the new message's id."""
    body = compact({"chat_id": settings["channel"], "type": "task",
                    "text": compact({"type": "task", "content": card}), "parse_mode": "Hivora",
                    "transaction": "".join(secrets.choice(TRANSACTION_ALPHABET) for _ in range(12))})
    headers = {"Nonce": str(uuid.uuid4()), "Timestamp": str(time.time_ns() // 1_000_000),
               "Authorization": "", "AppKey": settings["app_key"]}
    headers["signature"] = sign({**headers, "RequestBody": body}, settings["secret"])
    headers["Content-Type"] = "application/json; charset=utf-8"
    request = urllib.request.Request(settings["endpoint"] + "/webapi/bot/sendmessage",
                                     data=body.encode("utf-8"), headers=headers, method="POST")
    with OPENER.open(request, timeout=10) as response:
        answer = json.load(response)
    if answer.get("ok") is not True:
        raise RuntimeError(f"refused: {answer.get('code')} {answer.get('desc')}")
    return answer["result"]["message_id"]


def vote_card():
    # Each option's "external" comes back in the press's form: it names the choice.
    choices = [{"pre": f"{key}. ", "value": 0, "type": 0, "data": {"text": text},
                "external": {"option": key}} for key, text in OPTIONS.items()]
    return {"type": "column", "children": [
        {"type": "vo_title", "param": {"text": "周末团建时间投票", "type": 0, "bg": 1}},
        {"type": "text", "param": {"text": "选一个时间再点“投票”；改选以最后一次为准。", "type": 1, "line": 0}},
        {"type": "radio", "formId": FORM_ID,
         "param": {"max": 1, "layout": 0, "enable": 1, "list": choices}},
        {"type": "button", "formId": FORM_ID, "param": {"list": [{"type": 3, "text": "投票", "enable": 1,
            "event": {"method": METHOD, "param": {"poll": FORM_ID}}}]}}]}


def result_card(counts, voter, choice):
    total = sum(counts.values())
    rows = [{"type": "vo_text", "param": {
        "total": counts[key], "ratio": round(counts[key] / total, 4) if total else 0.0,
        "type": 0 if counts[key] == max(counts.values()) else 1,  # the leading options in blue
        "pre": f"{key}. ", "image": "", "text": text}} for key, text in OPTIONS.items()]
    facts = [{"title": "参与人数：", "text": f"{total} 人", "type": 1},
             {"title": "最新一票：", "text": f"{voter} 选了 {choice}", "type": 1}]
    return {"type": "column", "children": [
        {"type": "vo_title", "param": {"text": "周末团建时间投票结果", "type": 0, "bg": 1}},
        {"type": "tit_text", "param": {"list": facts}}, *rows]}


class PressHandler(BaseHTTPRequestHandler):
    """Takes the presses the server relays: one thread each, the counts under one lock."""
    settings = None  # set by main()
    lock = threading.Lock()
    seen_nonces = {}  # nonce -> when it came
    votes = {}  # user id -> option; a second vote replaces the first

    def do_POST(self):
        length = self.headers.get("Content-Length", "")
        if not (length.isascii() and length.isdigit() and int(length) <= MAX_BODY_BYTES):
            return self.answer(400, {"ok": False, "error": "a body of up to 1 MiB is expected"})
        # Bytes that are not UTF-8 are replaced, and then cannot match the signature.
        body = self.rfile.read(int(length)).decode("utf-8", "replace")
        problem = self.signature_problem(body)
        if problem:
            print(f"refused a press: {problem}")
            return self.answer(401, {"ok": False, "error": problem})
        try:
            return self.answer(*self.vote(json.loads(body)))
        except (ValueError, KeyError, TypeError, AttributeError):  # signed, yet no card_press
            return self.answer(400, {"ok": False, "error": "not a card_press event"})

    def signature_problem(self, body):
        """Why a press is not the server's (checked as the platform checks a bot), or None."""
        headers, now = self.headers, time.time_ns() // 1_000_000
        nonce, timestamp, given = headers.get("Nonce"), headers.get("Timestamp"), headers.get("signature")
        if not (nonce and timestamp and given) or headers.get("AppKey") != self.settings["app_key"]:
            return "signing headers missing or an unknown application key"
        if not (timestamp.isascii() and timestamp.isdigit()) or abs(now - int(timestamp)) > MAX_SKEW_MS:
            return "the time stamp is more than five minutes off"
        values = {"AppKey": headers["AppKey"], "Authorization": headers.get("Authorization", ""),
                  "Nonce": nonce, "RequestBody": body, "Timestamp": timestamp}
        if not secrets.compare_digest(sign(values, self.settings["secret"]), given):
            return "the signature does not match"
        with self.lock:
            # A nonce older than twice the skew cannot come back with a valid time stamp.
            for old in [n for n, seen in self.seen_nonces.items() if now - seen > 2 * MAX_SKEW_MS]:
                del self.seen_nonces[old]
            if nonce in self.seen_nonces:
                return "the nonce was used before: a replay"
            self.seen_nonces[nonce] = now
        return None

    def vote(self, event):
        """Counts the press's vote and posts the results: (HTTP status, answer)."""
        if event["type"] != "card_press" or event["method"] != METHOD:
            return 400, {"ok": False, "error": "not a press of the vote button"}
        try:  # the option marked 1 in the vote's form; its "external" names it
            choice = next(item["external"]["option"] for member in event["form"][FORM_ID]
                          for item in member["param"]["list"] if item["value"] == 1)
        except (KeyError, TypeError, StopIteration):
            choice = None
        if not isinstance(choice, str) or choice not in OPTIONS:
            return 400, {"ok": False, "error": "no option chosen"}
        user = event["user"]
        with self.lock:
            self.votes[user["id"]] = choice
            counts = {key: list(self.votes.values()).count(key) for key in OPTIONS}
        try:
            posted = send_card(self.settings, result_card(counts, user["name"], choice))
        except (OSError, ValueError, RuntimeError) as error:
            print(f"press: {user['name']} voted {choice}; the results could not be posted: {error}")
            return 502, {"ok": False, "error": f"the results could not be posted: {error}"}
        print(f"press: {user['name']} voted {choice} in message {event['message_id']}; "
              f"posted the results as message {posted}")
        return 200, {"ok": True, "vote": choice, "counts": counts, "result_message_id": posted}

    def answer(self, status, value):
        body = compact(value).encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", "application/json; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, format, *args):
        pass  # every event has its own line instead


def main():
    parser = argparse.ArgumentParser(description="A vote bot for the local platform server.")
    parser.add_argument("--config", required=True, metavar="FILE", help="the editor's configuration file")
    parser.add_argument("--port", required=True, type=int, metavar="N", help="the port presses come to")
    args = parser.parse_args()
    sys.stdout.reconfigure(line_buffering=True)  # one line per event, as it happens
    signal.signal(signal.SIGINT, signal.SIG_DFL)  # Ctrl+C ends it without a traceback
    PressHandler.settings = settings = read_settings(args.config)
    # Listening before the card is posted: no press can come before the bot can take it.
    server = ThreadingHTTPServer(("127.0.0.1", args.port), PressHandler)
    try:
        message_id = send_card(settings, vote_card())
    except (OSError, ValueError, RuntimeError) as error:
        sys.exit(f"vote_bot: cannot post the vote card to {settings['endpoint']}: {error}")
    print(f"posted the vote card as message {message_id}; listening on 127.0.0.1:{server.server_address[1]}")
    server.serve_forever()


if __name__ == "__main__":
    main()
