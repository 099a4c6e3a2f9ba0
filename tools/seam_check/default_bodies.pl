#!/usr/bin/env perl
# Every virtual operation declared with a body in the game's sources (a default that
# answers for every class that does not override it) must be overridden by the game, or
# say in the comment directly above its declaration why the game keeps the default:
#   // default is the game's answer: <why>
#   // only tests override: <why>
# An operation whose every override lies outside the game (under the test, tool, bench
# or fuzz folders, or in the test-only "testing" files of the game's folder) and whose
# declaration gives neither reason is work the game never does, and is listed.
#
# The game's sources are the first folder; the others hold the code that is not the
# game. An override is a declaration of the same name marked override or final, or
# declared virtual again, in a class derived from the declaring one.
# Usage: default_bodies.pl <src folder> <other folder>...; exit 1 when any is listed.
use strict;
use warnings;
use File::Find;

my ($src, @others) = @ARGV;
die "usage: default_bodies.pl <src folder> <other folder>...\n" unless defined $src;

# Whether a file is the game's own code: under the first folder and not a testing file.
my %game;
my @files;
for my $root ($src, @others) {
  next unless -d $root;
  find({ no_chdir => 1, wanted => sub {
    return unless /\.(?:h|hpp|cpp|cc)$/;
    push @files, $File::Find::name;
    $game{$File::Find::name} = ($root eq $src && !m{/testing[^/]*$}) ? 1 : 0;
  } }, $root);
}
@files = sort @files;

# The file's text with comments blanked and literals emptied; newlines are kept, so every
# position stays on its line.
sub strip {
  my ($text) = @_;
  $text =~ s{
      (R"([^(\s]*)\(.*?\)\2")          # raw string
    | ("(?:[^"\\\n]|\\.)*")            # string
    | ('(?:[^'\\\n]|\\.)*')            # character
    | (//[^\n]*)                       # line comment
    | (/\*.*?\*/)                      # block comment
  }{
    my $lines = ($& =~ tr/\n//);
    ((defined $1 || defined $3) ? '""' : (defined $4 ? "' '" : ' ')) . ("\n" x $lines);
  }gsex;
  return $text;
}

my (%raw, %line_starts);  # each file's lines as written (for the reasons); line offsets
my @classes;    # { id, qname, file, scope (enclosing path), bases (written names), uses }
my @virtuals;   # { file, line, name, class, pure, marked }
my @overrides;  # { file, name, class }

sub line_of {
  my ($file, $pos) = @_;
  my $starts = $line_starts{$file};
  my ($lo, $hi) = (0, $#$starts);
  while ($lo < $hi) {
    my $mid = int(($lo + $hi + 1) / 2);
    if ($starts->[$mid] <= $pos) { $lo = $mid; } else { $hi = $mid - 1; }
  }
  return $lo + 1;
}

# From an opening parenthesis at $pos, the offset just past its closing one (or undef).
sub close_paren {
  my ($text, $pos) = @_;
  my $depth = 0;
  for (my $i = $pos; $i < length $text; ++$i) {
    my $c = substr($text, $i, 1);
    if ($c eq '(') { ++$depth; }
    elsif ($c eq ')') { return $i + 1 if --$depth == 0; }
    elsif ($c eq ';' || $c eq '{' || $c eq '}') { return undef; }
  }
  return undef;
}

for my $file (@files) {
  open(my $in, '<', $file) or die "seam check: cannot read $file\n";
  local $/;
  my $text = <$in>;
  close $in;
  $raw{$file} = [split /\n/, $text, -1];
  my $code = strip($text);
  my @starts = (0);
  while ($code =~ /\n/g) { push @starts, pos($code); }
  $line_starts{$file} = \@starts;

  my @uses;
  while ($code =~ /\busing\s+namespace\s+((?:::)?[\w:]+)\s*;/g) { (my $u = $1) =~ s/^:://; push @uses, $u; }

  # Scopes: ['ns', name] | ['class', id] | ['-'].
  my @stack;
  my @pending = ('-');
  my $anon = 0;
  # Position events: after each brace, the innermost class (id or -1).
  my @events;
  my $innermost = sub {
    for my $s (reverse @stack) { return $s->[1] if $s->[0] eq 'class'; }
    return -1;
  };
  my $path = sub {
    my @parts;
    for my $s (@stack) {
      push @parts, $s->[1] if $s->[0] eq 'ns';
      push @parts, $classes[$s->[1]]{written} if $s->[0] eq 'class';
    }
    return join('::', grep { $_ ne '' } @parts);
  };
  while ($code =~ /\G.*?(\bnamespace\b\s*([\w:]*)|\benum\b(?:\s+(?:class|struct))?|\b(?:class|struct|union)\s+(?:(?:alignas\s*\([^()]*\)|\[\[[^\]]*\]\])\s*)*((?:\w+::)*\w+)(\s*[>,=])?|[{};()])/gs) {
    my ($token, $nspath, $cname, $param) = ($1, $2, $3, $4);
    my $at = pos($code);
    if ($token =~ /^namespace/) {
      @pending = ('ns', $nspath eq '' ? "(anonymous " . $file . " " . ++$anon . ")" : $nspath);
    } elsif ($token =~ /^enum/) {
      @pending = ('-');
    } elsif (defined $cname) {
      @pending = defined $param ? ('-') : ('class', $cname, $at);
    } elsif ($token eq '{') {
      if ($pending[0] eq 'class') {
        my $head = substr($code, $pending[2], $at - 1 - $pending[2]);
        my @bases;
        if ($head =~ /^\s*(?:final\b)?\s*:(?!:)(.*)$/s) {
          my $list = $1;
          1 while $list =~ s/<[^<>]*>//g;
          for my $base (split /,/, $list) {
            $base =~ s/\b(?:public|protected|private|virtual)\b//g;
            $base =~ s/\s+//g;
            $base =~ s/^:://;
            push @bases, $base if $base =~ /^[\w:]+$/;
          }
        }
        my $scope = $path->();
        my $id = scalar @classes;
        (my $name = $pending[1]) =~ s/.*:://;
        push @classes, { id => $id, name => $name, qname => ($scope eq '' ? '' : "${scope}::") . $pending[1],
                         written => $pending[1], file => $file, scope => $scope, bases => \@bases, uses => \@uses };
        push @stack, ['class', $id];
      } elsif ($pending[0] eq 'ns') {
        push @stack, ['ns', $pending[1]];
      } else {
        push @stack, ['-'];
      }
      @pending = ('-');
      push @events, [$at, $innermost->()];
    } elsif ($token eq '}') {
      pop @stack;
      @pending = ('-');
      push @events, [$at, $innermost->()];
    } else {
      @pending = ('-');
    }
  }
  my $class_at = sub {
    my ($pos) = @_;
    my ($lo, $hi) = (0, $#events);
    return -1 if $hi < 0 || $events[0][0] > $pos;
    while ($lo < $hi) {
      my $mid = int(($lo + $hi + 1) / 2);
      if ($events[$mid][0] <= $pos) { $lo = $mid; } else { $hi = $mid - 1; }
    }
    return $events[$lo][1];
  };

  # The offset just past the last ';', '{' or '}' before a position.
  my @boundaries;
  while ($code =~ /[;{}]/g) { push @boundaries, pos($code); }
  my $after_boundary = sub {
    my ($pos) = @_;
    my ($lo, $hi) = (0, scalar @boundaries);
    while ($lo < $hi) {
      my $mid = int(($lo + $hi) / 2);
      if ($boundaries[$mid] <= $pos) { $lo = $mid + 1; } else { $hi = $mid; }
    }
    return $lo > 0 ? $boundaries[$lo - 1] : 0;
  };

  # Member declarations, found from their keywords (virtual before the name, override or
  # final after the parameter list): the statement's first name directly followed by a
  # parenthesis, its parameter list, and what follows the list up to the body or the end.
  my %seen;
  while ($code =~ /\b(virtual|override|final)\b/g) {
    my ($keyword, $at, $resume) = ($1, $-[0], $+[0]);
    my $start = $after_boundary->($at);
    pos($code) = $start;
    my $found = $code =~ /\G[^;{}()]*?(?<![\w~])(\w+)\s*\(/g;
    my ($name, $open) = ($1, $found ? $+[0] - 1 : 0);
    pos($code) = $resume;
    next unless $found;
    next if $keyword eq 'virtual' ? $open < $at : $open > $at;
    next if $seen{$open}++;
    next if $name =~ /^(?:operator|if|for|while|switch|return|sizeof|alignof|alignas|decltype|noexcept|catch)$/;
    my $close = close_paren($code, $open);
    next unless defined $close;
    my $rest = substr($code, $close, 400);
    next unless $rest =~ /^([^;{}()]*(?:\([^;{}()]*\)[^;{}()]*)*)[;{]/;
    my $tail = $1;
    next if $tail =~ /^\s*:(?!:)/;  # a constructor's initialiser list
    my $class = $class_at->($open);
    next if $class < 0;
    my $marked = $tail =~ /\b(?:override|final)\b/ ? 1 : 0;
    my $prefix = substr($code, $start, $open - $start);
    if ($prefix =~ /\bvirtual\b/) {
      push @virtuals, { file => $file, line => line_of($file, $start + $-[0]), name => $name, class => $class,
                        pure => ($tail =~ /=\s*(?:0|delete)\s*$/ ? 1 : 0), marked => $marked };
    } elsif ($marked) {
      push @overrides, { file => $file, name => $name, class => $class };
    }
  }
}

# Base classes, resolved as the compiler would look the written name up from the derived
# class's scope outward (and through the file's using-directives); a name found nowhere
# that way matches every class whose qualified name ends in it.
my %by_qname;
push @{$by_qname{$_->{qname}}}, $_->{id} for @classes;
my %by_name;
push @{$by_name{$_->{name}}}, $_->{id} for @classes;
my @derived;  # base id -> derived ids
for my $class (@classes) {
  for my $written (@{$class->{bases}}) {
    my @found;
    my @scope = split /::/, $class->{qname};
    while (!@found && @scope) {
      pop @scope;
      my $q = join('::', @scope, $written);
      @found = @{$by_qname{$q} || []};
    }
    for my $use (@{$class->{uses}}) { last if @found; @found = @{$by_qname{"${use}::$written"} || []}; }
    if (!@found) {
      (my $last = $written) =~ s/.*:://;
      @found = grep { $classes[$_]{qname} =~ /(?:^|::)\Q$written\E$/ } @{$by_name{$last} || []};
    }
    push @{$derived[$_]}, $class->{id} for grep { $_ != $class->{id} } @found;
  }
}
# The classes derived from one, directly or not.
sub descendants {
  my ($id) = @_;
  my %seen;
  my @todo = @{$derived[$id] || []};
  while (defined(my $d = shift @todo)) {
    next if $seen{$d}++;
    push @todo, @{$derived[$d] || []};
  }
  return keys %seen;
}

# Declarations by class and name: the overrides, and the virtual redeclarations.
my %overrides_of;
push @{$overrides_of{"$_->{class}/$_->{name}"}}, $_ for @overrides, @virtuals;

my $reason = qr{^\s*//.*\b(?:default is the game's answer|only tests override):\s*\S};
my $missing = 0;
for my $v (@virtuals) {
  next if $v->{pure} || $v->{marked} || !$game{$v->{file}} || $v->{name} =~ /^~/;
  my ($game_side, $other_side) = (0, 0);
  for my $d (descendants($v->{class})) {
    for my $o (@{$overrides_of{"$d/$v->{name}"} || []}) {
      if ($game{$o->{file}}) { ++$game_side; } else { ++$other_side; }
    }
  }
  next if $game_side || !$other_side;
  # The reason in the comment lines directly above the declaration.
  my $lines = $raw{$v->{file}};
  my $given = 0;
  for (my $n = $v->{line} - 2; $n >= 0 && $lines->[$n] =~ m{^\s*//}; --$n) {
    if ($lines->[$n] =~ $reason) { $given = 1; last; }
  }
  next if $given;
  (my $class = $classes[$v->{class}]{qname}) =~ s/\(anonymous [^)]*\)/(anonymous)/g;
  print "$v->{file}:$v->{line}: ${class}::$v->{name} keeps a default body that only code outside the game ",
        "overrides, and no reason is given directly above it\n";
  $missing = 1;
}
print "seam check: every default body the game keeps has an override in the game or says why\n" unless $missing;
exit $missing;
