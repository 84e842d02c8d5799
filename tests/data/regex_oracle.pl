# Perl's answers for the differential test of the regular expressions
# (tests/regex_differential_test.cpp). One case per input line:
#   case-sensitive (0 or 1) TAB pattern TAB text
# with the pattern and the text as dot-separated hexadecimal code points.
# One answer per line: "E" when Perl does not compile the pattern, "P" when
# Perl fails while matching, else
#   whole TAB start TAB end TAB \U TAB \L TAB \u TAB \l
# whole 1 when the whole text matches, start and end the first match in
# code points (-1 -1 without one), then the text with its first match
# replaced by "\U$&", "\L$&", "\u$&" and "\l$&", encoded as the input.
use strict;
use feature "unicode_strings";
no warnings;

sub Decode { return join '', map { chr(hex $_) } grep { length } split /\./, $_[0]; }
sub Encode { return join '.', map { sprintf '%X', ord } split //, $_[0]; }

# The answers for text $t, or () when perl stops on the pattern ("panic: ...").
sub Answers {
    my ($t, $re) = @_;
    return eval {
        my $whole = $t =~ /\A(?:$re)\z/ ? 1 : 0;
        my ($start, $end) = (-1, -1);
        ($start, $end) = ($-[0], $+[0]) if $t =~ $re;
        my @replaced = ($t) x 4;
        $replaced[0] =~ s/$re/\U$&/;
        $replaced[1] =~ s/$re/\L$&/;
        $replaced[2] =~ s/$re/\u$&/;
        $replaced[3] =~ s/$re/\l$&/;
        ($whole, $start, $end, map { Encode($_) } @replaced);
    };
}

$| = 0;
while (my $line = <STDIN>) {
    chomp $line;
    my ($sensitive, $p, $t) = split /\t/, $line, -1;
    $p = Decode($p);
    $t = Decode($t);
    # Held as UTF-8 inside perl, the same text to every rule: perl 5.36
    # answers some patterns wrongly on a text held as Latin-1 (a lazy repeat
    # before a character beyond U+00FF makes the repeats after it lazy, so
    # that "zz" =~ /a*?\x{100}|z+/ matches one z).
    utf8::upgrade($t);
    # Read as the add-in reads every pattern: ^ and $ at line breaks, . any
    # character, Unicode rules.
    my $re = eval { $sensitive ? qr/$p/msu : qr/$p/msui };
    if (!defined $re) {
        print "E\n";
        next;
    }
    # An alternative that never matches keeps perl from skipping ahead to
    # where the pattern's first character may start a match, which in perl
    # 5.36 misses matches: "\xC0\xF7\xC0\x{100}" =~ /\xC0+\x{100}/ fails, as
    # \xF7 begins with the same UTF-8 byte as \xC0. (Where perl stops on
    # that form, a part that can never match became a node perl cannot
    # repeat, and perl's answers for the pattern as it is are wrong too:
    # "\x{3A3} " =~ /[^\p{Word}[:^lower:]]{2} /i matches the blank.)
    my @answer = Answers($t, qr/$re|(?!)/);
    print @answer ? join("\t", @answer) : "P", "\n";
}
