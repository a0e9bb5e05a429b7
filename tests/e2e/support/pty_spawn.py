"""Starting a program under a pseudo-terminal by its argument list.

pexpect.spawn splits its command at blanks when it is given no arguments, so
a checkout under "/home/sysop/my bank" would start "/home/sysop/my". Every
test starts programs through this one function instead."""
import shlex

import pexpect


def spawn(argv, **kwargs):
    argv = [str(a) for a in argv]
    if len(argv) == 1:
        # pexpect parses a lone command as a shell would: quote it whole.
        return pexpect.spawn(shlex.quote(argv[0]), [], **kwargs)
    return pexpect.spawn(argv[0], argv[1:], **kwargs)


def answer_prompts(argv, env, prompts, answers, timeout=60):
    """`argv` on an 80 x 25 terminal, each answer typed at its prompt.
    Returns (exit code, all it wrote)."""
    child = spawn(argv, env=env, dimensions=(25, 80), timeout=timeout)
    for prompt, answer in zip(prompts, answers):
        child.expect_exact(prompt)
        child.sendline(answer)
    child.expect(pexpect.EOF)
    out = child.before.decode(errors="replace")
    child.close()
    return child.exitstatus, out
