#!/usr/bin/env python3
# The board player's words in the user's language, from the translation
# files: the rule that chooses it, the blanks of every language, and what the
# player says before it needs a firmware or QEMU.

import os
import re
import subprocess
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import translations  # noqa: E402

PLAY = os.path.join(HERE, 'play')


class choice(unittest.TestCase):
    # (case, environment, language), as the program's own table has them.
    CASES = (
        ('nothing set', {}, 'ja'),
        ('c', {'LANG': 'C.UTF-8'}, 'ja'),
        ('japanese', {'LANG': 'ja_JP.UTF-8'}, 'ja'),
        ('english', {'LANG': 'en_US.UTF-8'}, 'en'),
        ('no translation', {'LANG': 'fr_FR.UTF-8'}, 'en'),
        ('a long lang naming no language', {'LANG': 'x' * 300}, 'en'),
        ('lc_all over lang', {'LC_ALL': 'ja_JP.UTF-8', 'LANG': 'en_US.UTF-8'}, 'ja'),
        ('lc_messages over lang', {'LC_MESSAGES': 'en_GB', 'LANG': 'ja_JP.UTF-8'}, 'en'),
        ('language list first', {'LANGUAGE': 'de:en', 'LANG': 'ja_JP.UTF-8'}, 'en'),
        ('language list ignored in c', {'LANGUAGE': 'en', 'LANG': 'C'}, 'ja'),
        ('an empty one is unset', {'LC_ALL': '', 'LANG': 'en_US.UTF-8'}, 'en'),
    )

    def test_follows_the_program_s_rule(self):
        for name, environ, language in self.CASES:
            with self.subTest(name):
                self.assertEqual(translations.wanted(environ), language)

    def test_lang_takes_a_tag_or_a_locale_s_name(self):
        for typed, language in (('EN', 'en'), ('en_US', 'en'), ('ja_JP.UTF-8', 'ja'), ('Ja', 'ja'),
                                ('fr', None), ('english', None), ('', None)):
            with self.subTest(typed):
                self.assertEqual(translations.tagged(typed), language)


def blanks(text):
    return re.findall(r'%[-0-9.]*[a-z]', text.replace('%%', ''))


class every_language(unittest.TestCase):
    def test_holds_the_blanks_of_the_english_in_the_same_order(self):
        english = translations.words('en')
        for language in translations.built_in():
            words = translations.words(language)
            self.assertLessEqual(set(words), set(english), language)
            for name, text in words.items():
                self.assertEqual(blanks(text), blanks(english[name]), '%s: %s' % (language, name))


class player(unittest.TestCase):
    """What the player refuses before it reads a firmware, in the language
    chosen."""

    def refused(self, environ, *options):
        with tempfile.TemporaryDirectory() as folder:
            scenario = os.path.join(folder, 's.scenario')
            with open(scenario, 'w') as f:
                f.write('1 tap\n')
            env = {k: v for k, v in os.environ.items() if k not in ('LC_ALL', 'LC_MESSAGES', 'LANG', 'LANGUAGE')}
            env.update(environ)
            done = subprocess.run([sys.executable, PLAY, os.path.join(folder, 'f.elf'), 's.scenario', *options],
                                  cwd=folder, env=env, capture_output=True, text=True)
            return done.returncode, done.stderr

    def test_says_its_refusals_in_the_language_chosen(self):
        for environ, options, said in (
                ({'LANG': 'ja_JP.UTF-8'}, ['--vcd', 's.scenario'],
                 'play: ダンプ s.scenario はシナリオ s.scenario と同じファイルです: 書くとシナリオを壊します\n'),
                ({'LANG': 'en_US.UTF-8'}, ['--vcd', 's.scenario'],
                 'play: the dump s.scenario is the scenario s.scenario: writing it would destroy the scenario\n'),
                ({'LANG': 'ja_JP.UTF-8'}, ['--lang', 'EN', '--vcd', 's.scenario'],
                 'play: the dump s.scenario is the scenario s.scenario: writing it would destroy the scenario\n'),
                ({}, ['--lang', 'fr'],
                 "play: --lang には組み込みの言語 (en, ja) を指定します。'fr' ではありません\n")):
            with self.subTest(environ=environ, options=options):
                self.assertEqual(self.refused(environ, *options), (2, said))


if __name__ == '__main__':
    unittest.main()
