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

$| = 0;
while (my $line = <STDIN>) {
    chomp $line;
    my ($sensitive, $p, $t) = split /\t/, $line, -1;
    $p = Decode($p);
    $t = Decode($t);
    # Perl misses matches in a text of single bytes against a pattern beyond
    # them ("z" =~ /(?:\x{1D400}*?\x{200D})?.*/ matches nothing), and in a
    # text held as UTF-8 against a repeated Latin-1 letter (/\x{E9}+\z/ misses
    # "\x{E9}0\x{E9}"): the text is held as UTF-8 where the pattern holds a
    # character beyond U+00FF.
    utf8::upgrade($t) if $p =~ /[^\x00-\xFF]/;
    # Read as the add-in reads every pattern: ^ and $ at line breaks, . any
    # character, Unicode rules.
    my $re = eval { $sensitive ? qr/$p/msu : qr/$p/msui };
    if (!defined $re) {
        print "E\n";
        next;
    }
    # Perl itself can stop on a pattern it compiled ("panic: ..."): "P".
    my @answer = eval {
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
    print @answer ? join("\t", @answer) : "P", "\n";
}
