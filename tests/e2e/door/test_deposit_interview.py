"""The deposit interview as a caller types it: on pipes (/S) with the keys
given at once, and in local mode under a pseudo-terminal."""
import re
import subprocess
import time

import pytest

from door_fixtures import (dorinfo, exitinfo, gtvd, install, run_door_pipes, spawn_door_pty,
                           wait_exit, door_env, usage_log_lines)

KEY = 77  # the scrambling key given to the door in these runs
EVENT = re.compile(r"^         - \d\d:\d\d:\d\d -> (.*)$")
START = re.compile(r"^\d\d-\d\d-\d\d - \d\d:\d\d:\d\d -> (.*)$")
CTRL_Q = b"\x11"


def env_for(door, node, **extra):
    return door_env(door, node, GTV_DEPOSIT_KEY=KEY, **extra)


def deposits(door):
    """UPW.DAT as a list of (name, voice, maiden, password, date), read at
    the record's documented offsets."""
    path = door / "UPW.DAT"
    if not path.exists():
        return []
    data = path.read_bytes()
    assert len(data) % 96 == 0
    out = []
    for r in range(0, len(data), 96):
        rec = data[r:r + 96]

        def field(off, cap, scrambled=True):
            n = min(rec[off], cap)
            raw = rec[off + 1:off + 1 + n]
            return bytes((b - KEY) % 256 for b in raw).decode("cp437") if scrambled else raw.decode("cp437")
        out.append((field(0, 35), field(36, 18), field(55, 15), field(71, 15), field(87, 8, False)))
    return out


def events(door):
    return [EVENT.match(l).group(1) for l in usage_log_lines(door) or [] if EVENT.match(l)]


def visit(tmp_path, keys, drop=None, exit_info=None, args=("/S",), **extra):
    door, node = install(tmp_path, drop=drop, exit_info=exit_info)
    code, out, _ = run_door_pipes(node, door, args=args, keys=keys, env=env_for(door, node, **extra))
    return door, code, out


# Y to the question, a key after the caution notice and after the greeting.
INTO_FORM = b"Y" + b" " + b" "
# Name confirmed, domestic phone, maiden name.
FORM_START = b"Y" + b"N" + b"5551234567\r" + b"smith\r"
NO_NOTE = b"N"


def test_successful_deposit_on_pipes(tmp_path):
    keys = INTO_FORM + FORM_START + b"secret\r" + b"Y" + NO_NOTE
    door, code, out = visit(tmp_path, keys, drop=dorinfo(graphics="0"), args=("/S", "/D"))
    assert code == 0
    today = usage_log_lines(door)[0][21:29]
    assert deposits(door) == [("John Doe", "555-123-4567", "SMITH", "SECRET", today)]
    assert (door / "UPW.DAT").stat().st_size == 96
    assert events(door)[-3:] == ["User made a successful Bank Deposit!", "Flag Reset is OFF...", "Door Exit...."]
    assert START.match(usage_log_lines(door)[3]).group(1) == "John Doe Entered the Bank, <Node 01>"
    assert usage_log_lines(door)[-1] == ""
    # What the caller saw: the echo of each field, the password as stars only.
    assert b"(555)555-1234\r\n" not in out  # the echo is of what was typed
    assert b"(555)123-4567\r\n" in out
    assert b"SMITH\r\n" in out
    assert b"******\r\n" in out
    assert b"secret" not in out.lower()
    assert b"Verifying password..... OK!\r\n" in out
    assert b"Placing your deposit in the vault......\r\n" in out
    assert b"Your information is safely in our Bank Vault! \r\n" in out
    assert b"Thank You for your deposit!\r\n" in out
    assert b"is different" not in out
    # The debug log never holds the password, in any case.
    debug = (door / "DEBUG01.JPD").read_bytes()
    assert b"secret" not in debug.lower()


def test_successful_deposit_in_local_mode_under_a_terminal(tmp_path):
    door, node = install(tmp_path)
    child = spawn_door_pty(node, door, env=env_for(door, node))
    script = [(b"would you like to store your password? (Y/N) ", "y"),
              (b"Please press any key to continue", " "),
              (b"we will get you going", " "),
              (b"Is the name displayed correct? (Y/N) ", "y"),
              (b"International Phone number? (Y/N) ", "n"),
              (b"VOICE Phone number to contact you: ", "5551234567\r"),
              (b"maiden name (for verification): ", "Smith\r"),
              (b"And your system password: ", "Secret\r"),
              (b"Is the information correct? <Y/N> ", "y"),
              (b"Private note to the Sysop? <Y/N> ", "n")]
    for prompt, answer in script:
        child.expect_exact(prompt)
        child.send(answer)
    code, _ = wait_exit(child)
    assert code == 0
    assert [d[:4] for d in deposits(door)] == [("John Doe", "555-123-4567", "SMITH", "SECRET")]
    assert events(door)[-3:] == ["User made a successful Bank Deposit!", "Flag Reset is OFF...", "Door Exit...."]


def test_declining_writes_nothing(tmp_path):
    door, code, out = visit(tmp_path, b"N" + NO_NOTE)
    assert code == 0
    assert deposits(door) == []
    assert b"OK, perhaps some other time. Thank You...\r\n" in out
    assert events(door) == ["User declined making a deposit!", "Flag Reset is OFF...", "Door Exit...."]


def test_wrong_password_asks_the_whole_form_again(tmp_path):
    keys = (INTO_FORM + FORM_START + b"wrong\r" + b" " +      # wrong, then "Hit any key"
            b"Y" + b"N" + b"5551234567\r" + b"smith\r" + CTRL_Q + b"Y" + NO_NOTE)
    door, code, out = visit(tmp_path, keys, drop=dorinfo(graphics="0"))
    assert code == 0
    assert deposits(door) == []
    assert out.count(b"Is the name displayed correct? (Y/N) ") == 2
    assert (b"Verifying password..... \r\n\x07Password entered does not match that in the BBS record\r\n"
            b"Please re-enter the information!\r\nHit any key........") in out
    assert events(door) == ["User entered incorrect password...", "User aborted the Deposit <Ctl-Q>",
                            "Flag Reset is OFF...", "Door Exit...."]


def test_ctrl_q_yes_at_the_maiden_name_aborts(tmp_path):
    keys = INTO_FORM + b"Y" + b"N" + b"5551234567\r" + b"sm" + CTRL_Q + b"Y" + NO_NOTE
    door, code, out = visit(tmp_path, keys, drop=dorinfo(graphics="0"))
    assert code == 0
    assert deposits(door) == []
    assert (b"\r\n\x07Are you \"sure\" you want to Abort your Deposit? <Y/N>Y" in out)
    assert (b"OK, Aborting your Deposit as requested....\r\nYou can come back some other time....\r\n\r\n"
            in out)
    assert "User aborted the Deposit <Ctl-Q>" in events(door)


def test_ctrl_q_no_at_the_password_keeps_what_was_typed(tmp_path):
    keys = INTO_FORM + FORM_START + b"sec" + CTRL_Q + b"N" + b"ret\r" + b"Y" + NO_NOTE
    door, code, out = visit(tmp_path, keys, drop=dorinfo(graphics="1"))
    assert code == 0
    assert [d[3] for d in deposits(door)] == ["SECRET"]
    prompt = b"\x07Are you \"sure\" you want to Abort your Deposit? <Y/N>"
    assert b"***\r\n" + prompt in out
    # The prompt and answer are erased, the ANSI caller's cursor goes back
    # and the password goes on after the three stars.
    after = out[out.index(prompt) + len(prompt):]
    erased = b"N" + b"\b \b" * len(prompt)  # the bell takes no column; the answer does
    assert after.startswith(erased)
    assert re.match(rb"\x1b\[\d+;\d+H\*\*\*\r\n", after[len(erased):])
    assert "User aborted the Deposit <Ctl-Q>" not in events(door)


# The password field takes 15 characters, as many as a RemoteAccess password
# has: all 15 go into the check and the deposit, a 16th is refused with a bell.
@pytest.mark.parametrize("typed, echo", [
    (b"Elephant-Tusk15", b"*" * 15 + b"\r\n"),
    (b"Elephant-Tusk15x", b"*" * 15 + b"\x07\r\n"),
], ids=["15 typed", "16 typed"])
def test_a_fifteen_character_password_is_taken_whole(tmp_path, typed, echo):
    keys = INTO_FORM + FORM_START + typed + b"\r" + b"Y" + NO_NOTE
    door, code, out = visit(tmp_path, keys, drop=dorinfo(graphics="0"),
                            exit_info=exitinfo(password="ELEPHANT-TUSK15"))
    assert code == 0
    assert b"And your system password: " + echo in out
    assert b"Verifying password..... OK!\r\n" in out
    assert [d[3] for d in deposits(door)] == ["ELEPHANT-TUSK15"]


# The N answer gives the hot key back: a later Ctrl-Q, in the same field or
# at a later prompt, is offered the abort again.
@pytest.mark.parametrize("keys", [
    INTO_FORM + CTRL_Q + b"N" + CTRL_Q + b"Y",                          # twice at one question
    INTO_FORM + b"Y" + b"N" + b"555" + CTRL_Q + b"N" + b"1234567\r" + b"sm" + CTRL_Q + b"Y",
    INTO_FORM + FORM_START + b"se" + CTRL_Q + b"N" + b"c" + CTRL_Q + b"Y",  # twice in the password
], ids=["name question", "phone then maiden name", "password"])
def test_a_second_ctrl_q_after_answering_no_still_offers_the_abort(tmp_path, keys):
    door, code, out = visit(tmp_path, keys + NO_NOTE, drop=dorinfo(graphics="0"))
    assert code == 0
    assert out.count(b"\x07Are you \"sure\" you want to Abort your Deposit? <Y/N>") == 2
    assert out.count(b"OK, Aborting your Deposit as requested....") == 1
    assert deposits(door) == []
    assert events(door)[-3:] == ["User aborted the Deposit <Ctl-Q>", "Flag Reset is OFF...", "Door Exit...."]


def test_ctrl_q_at_the_abort_question_is_no_second_question(tmp_path):
    keys = INTO_FORM + CTRL_Q + CTRL_Q + b"Y" + NO_NOTE
    door, code, out = visit(tmp_path, keys, drop=dorinfo(graphics="0"))
    assert code == 0
    assert out.count(b"Abort your Deposit?") == 1
    assert events(door).count("User aborted the Deposit <Ctl-Q>") == 1


def test_different_phone_and_name_are_shown_before_confirming(tmp_path):
    keys = (INTO_FORM + b"N" + b"bob smith\r" + b"Y" + b"+44-20-7946\r" + b"smith\r" + b"secret\r" +
            b"Y" + NO_NOTE)
    door, code, out = visit(tmp_path, keys, drop=dorinfo(graphics="0"))
    assert code == 0
    assert b"International Format allows up to 18 digits and \"-\"\r\n" in out
    assert b"\x07Phone number is different! -> +44-20-7946\r\n" in out
    assert b"\x07Name Entered is different! -> Bob Smith\r\n" in out
    assert [d[:2] for d in deposits(door)] == [("Bob Smith", "+44-20-7946")]
    assert events(door)[:2] == ["User changed name => Bob Smith", "User entered different Voice #"]


def test_empty_name_is_kept_and_shown_as_different(tmp_path):
    keys = INTO_FORM + b"N" + b"\r" + b"N" + b"5551234567\r" + b"smith\r" + b"secret\r" + b"Y" + NO_NOTE
    door, code, out = visit(tmp_path, keys, drop=dorinfo(graphics="0"))
    assert code == 0
    assert b"\x07Name Entered is different! -> \r\n" in out
    assert not any(e.startswith("User changed name") for e in events(door))
    assert [d[0] for d in deposits(door)] == [""]


def test_control_keys_and_accented_letters_are_ignored_in_the_fields(tmp_path):
    # ESC x is Alt-x (PuTTY, xterm's metaSendsEscape): a key without a character.
    keys = (INTO_FORM + b"N" + b"J\x81o\x01hn Doe\r" + b"N" + b"5551234567\r" + b"sm\x82i\x1bxth\r" +
            b"se\x84cr\x07et\r" + b"Y" + NO_NOTE)
    door, code, out = visit(tmp_path, keys, drop=dorinfo(graphics="0"))
    assert code == 0
    assert [d[:4] for d in deposits(door)] == [("John Doe", "555-123-4567", "SMITH", "SECRET")]


def test_a_password_with_an_underscore_is_stored_as_typed(tmp_path):
    keys = INTO_FORM + FORM_START + b"my_pass\r" + b"Y" + NO_NOTE
    door, code, _ = visit(tmp_path, keys, exit_info=exitinfo(password="MY_PASS"))
    assert code == 0
    assert deposits(door)[0][2:4] == ("SMITH", "MY_PASS")  # the BBS's password, not "MY PASS"


def test_empty_maiden_name_is_asked_again_in_place(tmp_path):
    keys = INTO_FORM + b"Y" + b"N" + b"5551234567\r" + b"\r" + b" " + b"smith\r" + b"secret\r" + b"Y" + NO_NOTE
    door, code, out = visit(tmp_path, keys, drop=dorinfo(graphics="1"))
    assert code == 0
    prompt = b"Your mothers maiden name (for verification): "
    assert out.count(prompt) == 2
    notice = b"\x07We have to have this information.. hit a key"
    at = out.index(notice)
    assert re.match(rb"\x1b\[\d+;\d+H", out[at + len(notice) + 3 * (len(notice) - 1):])
    assert [d[2] for d in deposits(door)] == ["SMITH"]


def test_upw_dat_that_cannot_be_opened(tmp_path):
    door, node = install(tmp_path, drop=dorinfo(graphics="1"))
    (door / "UPW.DAT").mkdir()  # exists, but is no file
    keys = INTO_FORM + FORM_START + b"secret\r" + b"Y" + NO_NOTE
    code, out, _ = run_door_pipes(node, door, keys=keys, env=env_for(door, node))
    assert code == 0
    assert b"Error Opening  Data File!\r\n" in out
    assert b"\x1b[0;1;33;41m\x07 Error accessing Data File! \r\n" in out
    assert b"\x07 Please notify Sysop....    \r\n" in out
    assert events(door)[-3:] == ["ERROR! Unable to access UPW.DAT", "Flag Reset is OFF...", "Door Exit...."]


def test_without_remoteaccess_the_door_refuses_with_21(tmp_path):
    door, code, out = visit(tmp_path, b"NN", RA=None)
    assert code == 21
    assert b"!|*|E|#|#|#\r\n" in out
    assert deposits(door) == [] and events(door) == []


@pytest.mark.parametrize("rip, ansi, screen", [
    (True, True, b"!|w0000271610"), (False, True, b"\x1b[?7h"), (False, False, b"Grandtusk Password Bank Inc.")])
def test_the_built_in_screen_follows_the_terminal(tmp_path, rip, ansi, screen):
    door, code, out = visit(tmp_path, b"NN", drop=dorinfo(graphics="1" if ansi else "0"),
                            exit_info=exitinfo(rip=rip))
    assert code == 0
    assert screen in out
    hint = b"Once in the Bank, you may abort at any time..."
    assert ((b" " * 17 + hint + b"\r\n") in out) == rip
    if not rip:
        assert (b" " * 17 + hint + b" " * 18 + b"\r\n") in out  # centred in 80: 81 characters


@pytest.mark.parametrize("international, typed, stored, echo", [
    (False, b"5551234567\r", "555-123-4567", b"(555)123-4567\r\n"),
    (False, b"55512345678\r", "555-123-4567", b"(555)123-4567\x07\r\n"),       # full: bell
    (False, b"555abc-1234567\r", "555-123-4567", b"(555)123-4567\r\n"),        # digits only
    (False, b"5554\b1234567\r", "555-123-4567", b"(555)4\b \b1"),              # one digit back
    (False, b"555\b1234567\r", "551-234-567", b"(555)\b \b\b \b1)"),            # ")" goes with it
    (False, b"555123\r", "555-123", b"(555)123-\r\n"),
    (True, b"44-20-7946\r", "+44-20-7946", b"+44-20-7946\r\n"),
    (True, b"\b\b44\r", "+44", b"+44\r\n"),                                     # "+" stays
    (True, b"12345678901234567", "+12345678901234567", b"+12345678901234567\r\n"),  # ends at 18
])
def test_phone_input(tmp_path, international, typed, stored, echo):
    keys = (INTO_FORM + b"Y" + (b"Y" if international else b"N") + typed + b"smith\r" + b"secret\r" +
            b"Y" + NO_NOTE)
    door, code, out = visit(tmp_path, keys, drop=dorinfo(graphics="0"))
    assert code == 0
    assert echo in out
    assert [d[1] for d in deposits(door)] == [stored]


def test_a_full_field_rings_and_keeps_its_length(tmp_path):
    keys = INTO_FORM + b"N" + b"x" * 36 + b"\r" + b"N" + b"5551234567\r" + b"abcdefghijklmnopq\r" + \
        b"secret\r" + b"Y" + NO_NOTE
    door, code, out = visit(tmp_path, keys, drop=dorinfo(graphics="0"))
    assert code == 0
    assert b"x" * 35 + b"\x07\r\n" in out
    assert b"ABCDEFGHIJKLMNO\x07\x07\r\n" in out
    assert [d[0:3] for d in deposits(door)] == [("X" + "x" * 34, "555-123-4567", "ABCDEFGHIJKLMNO")]


def test_the_same_digits_with_parentheses_in_the_record_count_as_different(tmp_path):
    keys = INTO_FORM + FORM_START + b"secret\r" + b"Y" + NO_NOTE
    door, code, out = visit(tmp_path, keys, drop=dorinfo(graphics="0"),
                            exit_info=exitinfo(voice="(555)123-4567"))
    assert code == 0
    assert b"\x07Phone number is different! -> 555-123-4567\r\n" in out
    assert "User entered different Voice #" in events(door)


@pytest.mark.parametrize("answer, rip_end", [(b"N", b"!|*|E|#|#|#"), (b"Y", b"!|*|#|#|#")])
def test_rip_callers_get_their_text_window_commands(tmp_path, answer, rip_end):
    keys = answer + (b"  " + FORM_START + b"secret\r" + b"Y" if answer == b"Y" else b"") + NO_NOTE
    door, code, out = visit(tmp_path, keys, exit_info=exitinfo(rip=True))
    assert code == 0
    asked = out.index(b"would you like to store your password?")
    assert out.index(rip_end, asked) > asked
    if answer == b"N":
        assert b"OK, perhaps some other time. Thank You...\r\n\x1b[0;30;40m!|*|E|#|#|#" in out


@pytest.mark.parametrize("before", [
    b"",                                   # at the first question
    b"Y",                                  # at the caution notice's key
    INTO_FORM,                             # at the name question
    INTO_FORM + b"Y" + b"N" + b"555",      # in the middle of the phone number
])
def test_ctrl_q_aborts_from_any_prompt(tmp_path, before):
    keys = before + CTRL_Q + b"Y" + CTRL_Q + NO_NOTE  # the second Ctrl-Q comes at the note question
    door, code, out = visit(tmp_path, keys, drop=dorinfo(graphics="0"))
    assert code == 0
    assert deposits(door) == []
    assert events(door)[-3:] == ["User aborted the Deposit <Ctl-Q>", "Flag Reset is OFF...", "Door Exit...."]
    # Once the goodbye has begun, Ctrl-Q is an ordinary (ignored) key.
    assert out.count(b"Abort your Deposit?") == 1


def test_a_caller_who_drops_in_the_pause_after_his_deposit_has_it_logged(tmp_path):
    # With the door's own pauses, the caller hangs up in the two seconds
    # after he was told his deposit is in the vault.
    door, node = install(tmp_path)
    proc = subprocess.Popen([gtvd(), "/S"], cwd=node, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL,
                            env=env_for(door, node, GTVD_WAIT_SCALE="1"))
    proc.stdin.write(INTO_FORM + FORM_START + b"secret\r" + b"Y")
    proc.stdin.flush()
    told, deadline = b"", time.time() + 20
    while b"Your information is safely in our Bank Vault! " not in told:
        assert time.time() < deadline, told
        chunk = proc.stdout.read1(4096)
        assert chunk, told
        told += chunk
    proc.stdin.close()
    proc.stdout.close()
    assert proc.wait(timeout=20) == 1  # carrier lost
    assert [d[:4] for d in deposits(door)] == [("John Doe", "555-123-4567", "SMITH", "SECRET")]
    assert "User made a successful Bank Deposit!" in events(door)
