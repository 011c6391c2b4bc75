# The words of the board's player in the user's language, from the same
# translation files as the program's (translations/*.po), chosen by the same
# rule: --lang, else gettext's order of LC_ALL, LC_MESSAGES and LANG, with
# LANGUAGE's list first where the locale names a language; the safe's own
# Japanese where none is named, English where none is built in.

import os
import re

FOLDER = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'translations')
ORIGINAL, FALLBACK = 'ja', 'en'

_ESCAPES = {'n': '\n', '"': '"', '\\': '\\'}


def read_po(path):
    """Each msgid's text, its quoted pieces joined, as the table's generator
    reads them: \\n, \\" and \\\\ are the only escapes."""
    texts = {}
    name = None
    with open(path, encoding='utf-8') as f:
        for line in f:
            line = line.rstrip('\r\n')
            named = re.fullmatch(r'msgid "([a-z_]*)"', line)
            if named:
                name = named.group(1)
                texts[name] = ''
                continue
            piece = re.fullmatch(r'(?:msgstr )?"((?:[^"\\]|\\[n"\\])*)"', line)
            if piece and name:
                texts[name] += re.sub(r'\\([n"\\])', lambda m: _ESCAPES[m.group(1)], piece.group(1))
    texts.pop('', None)
    return texts


def built_in():
    return sorted(f[:-3] for f in os.listdir(FOLDER) if f.endswith('.po'))


def _language_of(tag):
    """The language a tag or a locale's name names, in any case: "en" of
    "EN_us.UTF-8@euro" and of "en-GB"."""
    return re.split(r'[-_.@]', tag, maxsplit=1)[0].lower()


def tagged(tag):
    """The built-in language a tag names, or None."""
    language = _language_of(tag)
    return language if tag and language in built_in() else None


def wanted(environ):
    """The language the environment asks for, by gettext's rule."""
    locale = next((environ[n] for n in ('LC_ALL', 'LC_MESSAGES', 'LANG') if environ.get(n)), None)
    if locale is None or locale in ('C', 'POSIX') or locale.startswith(('C.', 'C@')):
        return ORIGINAL if ORIGINAL in built_in() else built_in()[0]
    for tag in environ.get('LANGUAGE', '').split(':') + [locale]:
        if tagged(tag):
            return tagged(tag)
    return FALLBACK


def words(language):
    """The texts of a built-in language, by name."""
    return read_po(os.path.join(FOLDER, language + '.po'))
